#!/usr/bin/env bash
# Makes the Debian package from a build folder (default build/release) and checks it: its files
# and dependencies, lintian, that apt resolves its dependencies on this system and on an empty
# one, the desktop entry, metainfo and manual pages; then unpacks it into a throw-away folder
# and runs the programs from there. dpkg -x needs no root, no container and leaves the system
# alone; the programs find their parts relative to their own folder, so the unpacked tree
# behaves as an installed one (its libraries come from this system, which apt's check covers).
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/release}")
work=$(mktemp -d "${TMPDIR:-/tmp}/orvenna-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() {
  echo "package-check: $*" >&2
  exit 1
}

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/out/orvenna_*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "expected one orvenna_<version>_<arch>.deb"
deb=${debs[0]}
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

# The files the programs look for, where they look for them.
dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/contents"
app=org.orvenna.orvenna
expected=(usr/bin/orvenna usr/bin/orvenna-cli usr/bin/orvenna-vdrive
  usr/libexec/orvenna/libwnaspi32.so usr/libexec/orvenna/liborvenna-vdrive-preload.so
  usr/share/orvenna/Orvenna.html usr/share/orvenna/orvenna_en.qm
  usr/share/applications/$app.desktop
  usr/share/metainfo/$app.metainfo.xml usr/share/icons/hicolor/scalable/apps/$app.svg
  usr/share/man/man1/orvenna.1.gz usr/share/man/man1/orvenna-cli.1.gz
  usr/share/man/man1/orvenna-vdrive.1.gz)
for size in 16 22 24 32 48 64 128 256; do
  expected+=("usr/share/icons/hicolor/${size}x$size/apps/$app.png")
done
# Every help file and translation the build put beside the programs.
for data in "$build"/bin/*.html "$build"/bin/*.qm; do
  [ -e "$data" ] && expected+=("usr/share/orvenna/$(basename "$data")")
done
for f in "${expected[@]}"; do
  grep -qx "$f" "$work/contents" || fail "$f is not in the package"
done
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libqt6widgets6 libqt6svg6 qt6-qpa-plugins; do
  [[ ", $depends," == *", $lib"[\ ,]* ]] || fail "Depends lacks $lib: $depends"
done
echo "depends: $depends"

# The project has no licence text yet, so no copyright file; a native package without a
# changelog is the other known gap.
lintian --fail-on error,warning --suppress-tags no-copyright-file,no-changelog "$deb" \
  >"$work/lintian.log" 2>&1 || { cat "$work/lintian.log"; fail "lintian"; }

# On this system, then on one with nothing installed (an empty dpkg status).
apt-get install -s "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get install -s"; }
: >"$work/empty-status"
apt-get install -s -o Dir::State::status="$work/empty-status" "$deb" >"$work/apt-empty.log" 2>&1 ||
  { tail -20 "$work/apt-empty.log"; fail "apt-get install -s on an empty system"; }
echo "apt: resolves here and with $(grep -c '^Inst ' "$work/apt-empty.log") packages on an empty system"

root=$work/root
dpkg -x "$deb" "$root"
desktop-file-validate "$root/usr/share/applications/$app.desktop"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app.metainfo.xml" >"$work/appstream.log" ||
  { cat "$work/appstream.log"; fail "appstreamcli validate"; }
for page in "$root"/usr/share/man/man1/*.1.gz; do
  lexgrog "$page" >/dev/null || fail "no NAME line in $page"
  warnings=$(zcat "$page" | groff -man -Tutf8 -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$(basename "$page"): $warnings"
done

# The unpacked programs, with nothing of the build tree in reach.
bin=$root/usr/bin
# Each command and option the tools' --help shows is in their manual page.
for tool in orvenna-cli orvenna-vdrive; do
  page=$(zcat "$root/usr/share/man/man1/$tool.1.gz" | sed 's/\\-/-/g')
  for sub in $("$bin/$tool" --help | awk '/^Subcommands:/ { on = 1; next } on && !NF { exit } on { print $1 }'); do
    grep -qw -- "$sub" <<<"$page" || fail "$tool.1 lacks the command $sub"
    for opt in $("$bin/$tool" "$sub" --help | grep -o -- '--[a-z][a-z-]*' | sort -u); do
      grep -qF -- "$opt" <<<"$page" || fail "$tool.1 lacks $opt of $sub"
    done
  done
done
export ORVENNA_VDRIVE_STATE=$work/state
unset LD_LIBRARY_PATH
"$bin/orvenna-cli" --help >/dev/null
"$bin/orvenna-vdrive" --help >/dev/null
# drives loads libwnaspi32.so from the private folder and lists the emulated writer.
"$bin/orvenna-cli" drives >"$work/drives" || { cat "$work/drives"; fail "orvenna-cli drives"; }
grep -q 'ORVENNA VIRTUAL' "$work/drives" || { cat "$work/drives"; fail "no emulated drive"; }
# exec preloads its library from the same folder: the shell then sees drive 0 as a device.
"$bin/orvenna-vdrive" exec 0 -- sh -c 'test -b /dev/sr0' || fail "orvenna-vdrive exec"
# The wizard on a virtual screen (xvfb-run starts its command with sh, so the steps are a file):
# its window appears, then it is ended.
cat >"$work/wizard.sh" <<'EOF_WIZARD'
"$1" >"$2" 2>&1 &
pid=$!
rc=0
timeout 120 xdotool search --sync --onlyvisible --name '^Orvenna$' >/dev/null || rc=1
kill -0 "$pid" 2>/dev/null || rc=1
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $rc
EOF_WIZARD
# TMPDIR holds its one-copy-per-user socket: a wizard running elsewhere is not asked instead.
env -u QT_QPA_PLATFORM TMPDIR="$work" \
  xvfb-run -a sh "$work/wizard.sh" "$bin/orvenna" "$work/wizard.log" ||
  { cat "$work/wizard.log" >&2; fail "the wizard showed no window"; }
echo "package checks passed"
