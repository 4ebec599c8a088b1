#!/usr/bin/env bash
# orvenna-cli and orvenna-vdrive misused as a new user would: --help, bad words, numbers out of
# range, arguments too many or too few, files that are no images, a drive with no disc ready.
# Each case: the tool, its arguments, the exit status and a text its output must hold.
# Usage: usage_cli_test.sh PATH/TO/orvenna-cli (orvenna-vdrive lies next to it)
source "$(dirname "$0")/scratch.sh"
vdrive="$(dirname "$cli")/orvenna-vdrive"
export ORVENNA_VDRIVE_STATE="$work/state"
"$vdrive" timescale 0 0 >/dev/null
mkdir src
echo a >src/a.txt
mkfifo fifo

# Runs a tool with a bound (a FIFO opened for reading would wait for ever); keeps its exit status
# in rc and both outputs in out.
run() {
  local tool=$1
  shift
  set +e
  out=$(timeout 20 "$tool" "$@" 2>&1)
  rc=$?
  set -e
}

while IFS='|' read -r tool args want text; do
  [ "$tool" = cli ] && path=$cli || path=$vdrive
  # shellcheck disable=SC2086
  run "$path" $args
  [ "$rc" = "$want" ] && [[ "$out" == *"$text"* ]] ||
    fail "$tool $args: exit status $rc (not $want), output:
$out"
done <<'CASES'
cli||2|usage:
cli|--help|0|Usage: orvenna-cli [OPTIONS] SUBCOMMAND
cli|-h|0|orvenna-cli burn-image [--drive N] [--verify] IMAGE.iso
cli|burn --help|0|Usage: orvenna-cli burn [OPTIONS] [PATH...]
cli|burn-image --help|0|Usage: orvenna-cli burn-image [OPTIONS] [IMAGE]
cli|continue --help|0|Usage: orvenna-cli continue [OPTIONS] [PATH...]
cli|disc --help|0|Usage: orvenna-cli disc [OPTIONS]
cli|drives --help|0|Usage: orvenna-cli drives [OPTIONS]
cli|erase -h|0|Usage: orvenna-cli erase [OPTIONS]
cli|extract --help|0|Usage: orvenna-cli extract [OPTIONS] SESSION [PATH] [DEST]
cli|image --help|0|--cache-mb N
cli|sessions --help|0|Usage: orvenna-cli sessions [OPTIONS]
cli|verify --help|0|Usage: orvenna-cli verify [OPTIONS] [IMAGE]
cli|verify|2|orvenna-cli verify: give one IMAGE.iso
cli|nope|2|orvenna-cli: unknown command "nope"
cli|--bogus|2|unknown option --bogus
cli|disc --drive 99999999999999999999999|2|orvenna-cli disc: --drive needs a drive number from 0 to 255
cli|disc --drive 256|2|--drive needs a drive number from 0 to 255
cli|disc --drive -1|2|--drive needs a drive number from 0 to 255
cli|disc --drive one|2|--drive needs a drive number from 0 to 255
cli|disc --drive|2|orvenna-cli disc: --drive needs a value
cli|disc --drive 7|1|there is no drive 7
cli|disc extra|2|usage: orvenna-cli disc [--drive N]
cli|drives extra|2|orvenna-cli drives: unexpected argument extra
cli|sessions --drive 18446744073709551616|2|--drive needs a drive number from 0 to 255
cli|extract 99999999999999999999 D|2|SESSION must be a session number from 1 to 127
cli|extract 0 D|2|SESSION must be a session number from 1 to 127
cli|extract 1|2|give SESSION, then PATH (if any) and DEST
cli|extract 1 a b c|2|unexpected argument c
cli|extract --drive 2 1 D|1|there is no drive 2
cli|burn|2|orvenna-cli burn: no PATH to record
cli|burn --speed 0 src|2|--speed takes KB/s from 1 to 65535
cli|burn --speed 65536 src|2|--speed takes KB/s from 1 to 65535
cli|burn --speed 99999999999999999999 src|2|--speed takes KB/s from 1 to 65535
cli|burn --speed|2|--speed needs a value
cli|continue --erase-first src|2|orvenna-cli continue: unknown option --erase-first
cli|burn-image|2|orvenna-cli burn-image: give one IMAGE.iso
cli|burn-image a.iso b.iso|2|unexpected argument b.iso
cli|burn-image fifo|1|orvenna-cli: "fifo" is not a regular file
cli|burn-image src|1|orvenna-cli: "src" is not a regular file
cli|erase --quick|2|orvenna-cli erase: unknown option --quick
cli|image src|2|-o OUT.iso is required
cli|image -o|2|orvenna-cli image: -o needs a value
cli|image -o out.iso --cache-mb 99999999999999999999 src|2|--cache-mb takes a whole number of megabytes from 2 to 2047
cli|image -o out.iso|2|no PATH to put into the image
vdrive||1|usage: orvenna-vdrive [--state DIR] COMMAND
vdrive|--help|0|Usage: orvenna-vdrive [OPTIONS] SUBCOMMAND
vdrive|list --help|0|Usage: orvenna-vdrive list
vdrive|insert --help|0|Usage: orvenna-vdrive insert [OPTIONS] N [KIND]
vdrive|eject --help|0|Usage: orvenna-vdrive eject [OPTIONS] N
vdrive|show --help|0|Usage: orvenna-vdrive show [OPTIONS] N
vdrive|export --help|0|Usage: orvenna-vdrive export [OPTIONS] N OUT
vdrive|fault --help|0|Usage: orvenna-vdrive fault [OPTIONS] N KIND [VALUE]
vdrive|timescale --help|0|Usage: orvenna-vdrive timescale [OPTIONS] N SCALE
vdrive|quirk --help|0|Usage: orvenna-vdrive quirk [OPTIONS] N QUIRK [VALUE]
vdrive|model --help|0|Usage: orvenna-vdrive model [OPTIONS] N MODEL
vdrive|frobnicate|1|orvenna-vdrive: unknown command "frobnicate"
vdrive|list extra|1|unexpected argument extra
vdrive|show|1|N is required
vdrive|show 99999999999999999999|1|N must be a drive number from 0 to 255
vdrive|show 9|1|no drive 9
vdrive|insert 0|1|give KIND or --pressed IMAGE.iso
vdrive|fault 0 busy 99999999999999999999|1|bad fault busy 99999999999999999999
vdrive|fault 0 busy -1|1|bad fault
vdrive|fault 0 medium-error 4294967296|1|bad fault medium-error 4294967296
vdrive|fault 0 not-ready nan|1|bad fault not-ready nan
vdrive|fault 0 open-tray now|1|bad fault open-tray now
vdrive|export 0 x.img --session 99999999999999999999|1|--session takes a session number from 1 to 9999
vdrive|timescale 0 fast|1|SCALE must be a number
vdrive|quirk 0 buffer-empty busy|1|unknown quirk buffer-empty
vdrive|quirk 0 buffer-full|1|bad quirk buffer-full
vdrive|quirk 0 refuse 1FF|1|bad quirk refuse 1FF
vdrive|quirk 0 refuse|1|bad quirk refuse
vdrive|quirk 0 legacy-toc 1|1|bad quirk legacy-toc 1
vdrive|model 0 floppy|1|unknown model floppy
CASES
[ ! -e out.iso ] && [ ! -e x.img ] || fail "a usage error wrote a file"

# A drive without a disc ready: extract says what is wrong, as sessions does; nothing is made.
while IFS='|' read -r fault; do
  "$vdrive" insert 0 cd-r >/dev/null
  # shellcheck disable=SC2086
  "$vdrive" $fault >/dev/null
  for args in "sessions" "extract 1 dest"; do
    # shellcheck disable=SC2086
    run "$cli" $args
    [ "$rc" = 1 ] && [[ "$out" == *"orvenna-cli: the disc is not ready: NOT READY"* ]] ||
      fail "$args after $fault: exit status $rc, output:
$out"
  done
  [ ! -e dest ] || fail "extract made its folder without a disc ($fault)"
done <<'CASES'
eject 0
fault 0 open-tray
fault 0 not-ready 600
CASES
echo "usage_cli: ok"
