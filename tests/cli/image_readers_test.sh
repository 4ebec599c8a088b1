#!/usr/bin/env bash
# Images that orvenna-cli saves from a fixture tree must open in readers nobody here wrote
# (xorriso, isoinfo, 7z, bsdtar), every reader must list the same files, and every file read
# back must equal its source. Usage: image_readers_test.sh PATH/TO/orvenna-cli
source "$(dirname "$0")/scratch.sh"

# The fixture: nested folders, Cyrillic and long names, empty and hidden files, sector edges.
mkdir -p src/nested/a/b/c "src/Документы" src/empty_folder_sibling
echo deep >src/nested/a/b/c/deep.txt
echo "годовой отчёт" >"src/Документы/Отчёт за год.txt"
echo long >"src/A file name that is much longer than eight dot three allows.txt"
: >src/empty.dat
echo secret >src/.hidden
head -c 2048 /dev/urandom >src/s2048.bin
head -c 2049 /dev/urandom >src/s2049.bin
echo kept >src/empty_folder_sibling/one.txt
echo top >extra.txt
head -c 1474560 /dev/urandom >floppy.img
expected=$( (find src -type f; echo extra.txt) | LC_ALL=C sort)

"$cli" image -o out.iso --volume-id FIXTURE --boot floppy.img src extra.txt 2>cli.err ||
  fail "orvenna-cli: $(cat cli.err)"

files_xorriso() {
  xorriso -abort_on FAILURE -indev "$1" -find / -type f -- 2>xorriso.err |
    sed "s/^'\\/\\(.*\\)'\$/\\1/" | LC_ALL=C sort
  ! grep -E "SORRY|FAILURE" xorriso.err || fail "xorriso: $(cat xorriso.err)"
}
# isoinfo has no UTF-8 output; KOI8-R carries the Cyrillic fixture names.
files_isoinfo() {
  isoinfo -j koi8-r -l -J -i "$1" | iconv -f koi8-r -t utf-8 | awk '
    /^Directory listing of / { dir = substr($0, 23); next }
    /^-/ { name = substr($0, index($0, "]") + 3); sub(/ $/, "", name); print dir name }' |
    sed -e "s/^\\///" -e "s/;1\$//" | LC_ALL=C sort
}
files_7z() {
  7z l -slt "$1" | awk '/^Path = / { p = substr($0, 8) } /^Folder = -/ { print p }' |
    grep -v -e '^\[BOOT\]/' -e "^$1\$" | LC_ALL=C sort
}
files_bsdtar() { bsdtar -tvf "$1" | awk '/^-/ { print }' | sed 's/^\([^ ]* *\)\{8\}//' | LC_ALL=C sort; }

for reader in xorriso isoinfo 7z bsdtar; do
  got=$("files_$reader" out.iso) || fail "$reader cannot read the image"
  [ "$got" = "$expected" ] || fail "$reader lists other files:
$(diff <(echo "$expected") <(echo "$got") || true)"
done

# Every file read back equals its source, through two extractors.
osirrox -indev out.iso -extract / by_osirrox >/dev/null 2>&1 || fail "osirrox -extract"
7z x -oby_7z out.iso >/dev/null || fail "7z x"
while IFS= read -r f; do
  cmp -s "$f" "by_osirrox/$f" || fail "osirrox read back another $f"
  cmp -s "$f" "by_7z/$f" || fail "7z read back another $f"
done <<<"$expected"

# The floppy image is the El Torito boot image, byte for byte.
lba=$(xorriso -indev out.iso -report_el_torito plain 2>/dev/null |
  awk '/El Torito boot img/ { print $NF }')
[ -n "$lba" ] || fail "no El Torito boot image"
dd if=out.iso of=boot.back bs=2048 skip="$lba" count=720 status=none
cmp -s floppy.img boot.back || fail "boot image at sector $lba differs"

# Without Joliet every reader still opens the image and finds every file.
"$cli" image -o plain.iso --no-joliet src extra.txt 2>cli.err || fail "orvenna-cli: $(cat cli.err)"
count=$(echo "$expected" | wc -l)
for reader in xorriso 7z bsdtar; do
  n=$("files_$reader" plain.iso | wc -l) || fail "$reader cannot read the plain image"
  [ "$n" = "$count" ] || fail "$reader finds $n files in the plain image, not $count"
done
isoinfo -l -i plain.iso >/dev/null || fail "isoinfo cannot read the plain image"

# Names longer than 103 UTF-16 units (files of 104 and 108, a folder of 110): shortened to 103
# keeping the extension, made unique, reported, and shown the same by every reader.
files_pycdlib() {
  /usr/bin/python3 -c '
import pycdlib, sys
iso = pycdlib.PyCdlib(); iso.open(sys.argv[1])
for path, dirs, files in iso.walk(joliet_path="/"):
    for f in files: print((path.rstrip("/") + "/" + f).lstrip("/").removesuffix(";1"))
' "$1" | LC_ALL=C sort
}
l100=$(printf 'L%.0s' $(seq 1 100))
d110=$(printf 'D%.0s' $(seq 1 110))
mkdir -p "long/$d110"
echo a >"long/${l100}1234.txt"
echo b >"long/${l100}12345678.txt"
echo c >"long/$d110/in.txt"
"$cli" image -o long.iso long 2>cli.err || fail "orvenna-cli: $(cat cli.err)"
[ "$(grep -c '^orvenna-cli: renamed: ' cli.err)" = 3 ] || fail "renamings not listed: $(cat cli.err)"
expected=$(printf '%s\n' "long/${l100:0:97}~2.txt" "long/${l100:0:99}.txt" "long/${d110:0:103}/in.txt" |
  LC_ALL=C sort)
for reader in xorriso isoinfo 7z bsdtar pycdlib; do
  got=$("files_$reader" long.iso) || fail "$reader cannot read the image of long names"
  [ "$got" = "$expected" ] || fail "$reader shows other long names:
$(diff <(echo "$expected") <(echo "$got") || true)"
done
echo "all readers agree"
