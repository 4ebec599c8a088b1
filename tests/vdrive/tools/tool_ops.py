#!/usr/bin/env python3
"""Recording tools on the emulated writer: one row per operation, the media as its cases.

Each case runs on a fresh state folder at time scale 0, through `orvenna-vdrive exec`, and
checks what it wrote by reading the disc back through the tool and through
`orvenna-vdrive export`, comparing both with the source tree.

  tool_ops.py BIN_DIR --list          names of every case
  tool_ops.py BIN_DIR ROW/MEDIUM      runs one case
"""
import filecmp
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

CD = ["cd-r", "cd-rw"]
DVD_SEQ = ["dvd-r", "dvd-rw-seq", "dvd+r"]
DVD_OVER = ["dvd+rw", "dvd-ram", "dvd-rw-ro"]
WRITABLE = CD + DVD_SEQ + DVD_OVER
REWRITABLE = ["cd-rw", "dvd-rw-seq", "dvd-rw-ro", "dvd+rw"]


class Case:
    def __init__(self, bindir, work, medium):
        self.bindir = bindir
        self.work = work
        self.medium = medium
        self.state = os.path.join(work, "state")
        self.count = 0
        self.vdrive("insert", "0", medium)
        self.vdrive("timescale", "0", "0")

    def vdrive(self, *args):
        return self.run([os.path.join(self.bindir, "orvenna-vdrive"), "--state", self.state]
                        + list(args))

    def run(self, cmd, ok=True, stdin=None):
        p = subprocess.run(cmd, capture_output=True, text=True, stdin=stdin, timeout=300)
        out = p.stdout + p.stderr
        if ok and p.returncode != 0:
            raise AssertionError("%s exited %d:\n%s" % (" ".join(cmd), p.returncode, out))
        return out

    def tool(self, *cmd, ok=True):
        """A command with drive 0 as /dev/sr0."""
        return self.run([os.path.join(self.bindir, "orvenna-vdrive"), "--state", self.state,
                         "exec", "0", "--"] + list(cmd), ok=ok)

    def tree(self, name, seed=1):
        """A small source tree: a text file, a folder with a file of some hundred blocks."""
        root = os.path.join(self.work, name)
        os.makedirs(os.path.join(root, "sub"))
        with open(os.path.join(root, "a.txt"), "w") as f:
            f.write("tree %s\n" % name)
        rnd = random.Random(seed)
        with open(os.path.join(root, "sub", "b.bin"), "wb") as f:
            f.write(bytes(rnd.getrandbits(8) for _ in range(150000 + 1000 * seed)))
        return root

    def iso(self, src, name="image.iso", graft=None):
        path = os.path.join(self.work, name)
        where = ["-graft-points", "%s=%s" % (graft, src)] if graft else [src]
        self.run(["xorriso", "-as", "mkisofs", "-R", "-o", path] + where)
        return path

    def fresh(self, what):
        self.count += 1
        return os.path.join(self.work, "%s%d" % (what, self.count))

    def check(self, expected, session=None):
        """The disc's last session (or the one asked for) holds expected, read through the
        tool and from the exported image."""
        through_tool = self.fresh("read")
        self.tool("xorriso", "-osirrox", "on", "-indev", "/dev/sr0", "-extract", "/",
                  through_tool)
        same(expected, through_tool)
        image = self.fresh("export") + ".img"
        args = ["export", "0", image]
        if session:
            args += ["--session", str(session)]
        self.vdrive(*args)
        # Another reader for the image than the tool: 7z.
        from_image = self.fresh("image")
        self.run(["7z", "x", "-y", "-o" + from_image, image])
        same(expected, from_image)

    def sessions(self):
        return self.vdrive("show", "0").count("session ")


def same(a, b):
    cmp = filecmp.dircmp(a, b)
    stack = [cmp]
    while stack:
        c = stack.pop()
        if c.left_only or c.right_only or c.diff_files or c.funny_files:
            raise AssertionError("trees differ in %s: only source %s, only disc %s, differ %s"
                                 % (c.left, c.left_only, c.right_only, c.diff_files))
        for f in c.common_files:
            if not filecmp.cmp(os.path.join(c.left, f), os.path.join(c.right, f), shallow=False):
                raise AssertionError("%s differs" % os.path.join(c.left, f))
        stack.extend(c.subdirs.values())


def expect(pattern, text):
    if not re.search(pattern, text, re.M):
        raise AssertionError("no %r in:\n%s" % (pattern, text))


# xorriso ----------------------------------------------------------------------------------

XORRISO_MEDIA = {"cd-r": "CD-R", "cd-rw": "CD-RW", "dvd-r": "DVD-R sequential recording",
                 "dvd-rw-seq": "DVD-RW sequential recording",
                 "dvd-rw-ro": "DVD-RW restricted overwrite", "dvd+r": "DVD\\+R",
                 "dvd+rw": "DVD\\+RW", "dvd-ram": "DVD-RAM"}


def xorriso_devices(c):
    expect(r"-dev '/dev/sr0' rwrw-- :  'ORVENNA ' 'VIRTUAL DVD-RW'", c.tool("xorriso", "-devices"))


def xorriso_toc(c):
    out = c.tool("xorriso", "-outdev", "/dev/sr0", "-toc")
    expect("^Media current: %s" % XORRISO_MEDIA[c.medium], out)


def xorriso_write(*options):
    def op(c):
        src = c.tree("src")
        c.tool("xorriso", "-outdev", "/dev/sr0", *options, "-map", src, "/", "-commit")
        c.check(src)
    return op


def xorriso_three_sessions(c):
    expected = os.path.join(c.work, "expected")
    os.makedirs(expected)
    for n in (1, 2, 3):
        src = c.tree("src%d" % n, seed=n)
        c.tool("xorriso", "-dev", "/dev/sr0", "-map", src, "/s%d" % n, "-commit")
        shutil.copytree(src, os.path.join(expected, "s%d" % n))
    out = c.tool("xorriso", "-outdev", "/dev/sr0", "-toc")
    expect(r"^ISO session  :   3 ,", out)
    c.check(expected, session=3 if c.medium in CD + DVD_SEQ else None)


def xorriso_check_media(c):
    src = c.tree("src")
    c.tool("xorriso", "-outdev", "/dev/sr0", "-map", src, "/", "-commit")
    out = c.tool("xorriso", "-indev", "/dev/sr0", "-check_media", "--")
    expect(r"^Media region :\s+0 .* \+ good", out)
    if re.search(r"- (unreadable|damaged)", out):
        raise AssertionError(out)


def xorriso_blank(mode):
    def op(c):
        src = c.tree("src")
        c.tool("xorriso", "-outdev", "/dev/sr0", "-map", src, "/", "-commit")
        c.tool("xorriso", "-outdev", "/dev/sr0", "-blank", mode)
        expect(r"^Media status : is blank", c.tool("xorriso", "-outdev", "/dev/sr0", "-toc"))
        again = c.tree("again", seed=2)
        c.tool("xorriso", "-outdev", "/dev/sr0", "-map", again, "/", "-commit")
        c.check(again)
    return op


def xorriso_format(mode):
    def op(c):
        c.tool("xorriso", "-outdev", "/dev/sr0", "-format", mode)
        src = c.tree("src")
        c.tool("xorriso", "-outdev", "/dev/sr0", "-map", src, "/", "-commit")
        c.check(src)
    return op


# growisofs --------------------------------------------------------------------------------

def growisofs_z(c):
    src = c.tree("src")
    c.tool("growisofs", "-Z", "/dev/sr0", "-R", src)
    c.check(src)


def growisofs_m(c):
    first, second = c.tree("first", seed=1), c.tree("second", seed=2)
    c.tool("growisofs", "-Z", "/dev/sr0", "-R", "-graft-points", "/one=" + first)
    c.tool("growisofs", "-M", "/dev/sr0", "-R", "-graft-points", "/two=" + second)
    expected = os.path.join(c.work, "expected")
    shutil.copytree(first, os.path.join(expected, "one"))
    shutil.copytree(second, os.path.join(expected, "two"))
    c.check(expected, session=2 if c.medium in DVD_SEQ else None)


# wodim and cdrskin ------------------------------------------------------------------------

def msinfo_of(c, tool):
    out = c.tool(tool, "dev=/dev/sr0", "-msinfo")
    found = re.findall(r"^(\d+,\d+)$", out, re.M)
    if not found:
        raise AssertionError("no session numbers in:\n" + out)
    return found[-1]


def cdrecord_atip(tool):
    def op(c):
        out = c.tool(tool, "dev=/dev/sr0", "-atip")
        expect(r"ATIP start of lead in:\s+-12490", out)
        expect(r"ATIP start of lead out: 359849", out)
        expect("Is erasable" if c.medium == "cd-rw" else "Is not erasable", out)
    return op


def cdrecord_write(tool, *options):
    def op(c):
        src = c.tree("src")
        c.tool(tool, "-v", "dev=/dev/sr0", *options, c.iso(src))
        c.check(src)
    return op


def cdrecord_msinfo_toc(tool):
    def op(c):
        src = c.tree("src")
        c.tool(tool, "dev=/dev/sr0", "-tao", "-multi", c.iso(src))
        msinfo = msinfo_of(c, tool)
        show = c.vdrive("show", "0")
        nwa = re.search(r"next writable address: (\d+)", show).group(1)
        if msinfo != "0,%s" % nwa:
            raise AssertionError("msinfo %r, drive: next writable %s" % (msinfo, nwa))
        expect(r"track:\s+1 lba:\s+0 ", c.tool(tool, "dev=/dev/sr0", "-toc"))
    return op


def cdrecord_second_session(tool):
    def op(c):
        first, second = c.tree("first", seed=1), c.tree("second", seed=2)
        c.tool(tool, "dev=/dev/sr0", "-multi", c.iso(first, "first.iso", graft="/one"))
        msinfo = msinfo_of(c, tool)
        expected = os.path.join(c.work, "expected")
        shutil.copytree(first, os.path.join(expected, "one"))
        shutil.copytree(second, os.path.join(expected, "two"))
        image = os.path.join(c.work, "second.iso")
        c.tool("xorriso", "-as", "mkisofs", "-R", "-C", msinfo, "-M", "/dev/sr0", "-o", image,
               "-graft-points", "/two=" + second)
        c.tool(tool, "dev=/dev/sr0", "-multi", image)
        c.check(expected, session=2)
    return op


def cdrecord_blank(tool):
    def op(c):
        src = c.tree("src")
        c.tool(tool, "dev=/dev/sr0", c.iso(src))
        c.tool(tool, "dev=/dev/sr0", "blank=fast")
        expect(r"^Media status : is blank", c.tool("xorriso", "-outdev", "/dev/sr0", "-toc"))
        again = c.tree("again", seed=2)
        c.tool(tool, "dev=/dev/sr0", c.iso(again, "again.iso"))
        c.check(again)
    return op


ROWS = [
    ("xorriso-devices", xorriso_devices, WRITABLE),
    ("xorriso-toc", xorriso_toc, WRITABLE),
    ("xorriso-write", xorriso_write(), WRITABLE),
    ("xorriso-write-tao", xorriso_write("-write_type", "tao"), CD + DVD_SEQ),
    ("xorriso-three-sessions", xorriso_three_sessions, WRITABLE),
    ("xorriso-check-media", xorriso_check_media, WRITABLE),
    ("xorriso-blank-as-needed", xorriso_blank("as_needed"), REWRITABLE),
    ("xorriso-blank-fast", xorriso_blank("fast"), ["cd-rw", "dvd-rw-seq"]),
    ("xorriso-blank-all", xorriso_blank("all"), ["cd-rw", "dvd-rw-seq", "dvd-rw-ro"]),
    ("xorriso-format-as-needed", xorriso_format("as_needed"), ["dvd+rw", "dvd-rw-seq", "dvd-ram"]),
    ("xorriso-format-full", xorriso_format("full"), ["dvd+rw", "dvd-rw-seq", "dvd-rw-ro"]),
    ("growisofs-Z", growisofs_z, DVD_SEQ + DVD_OVER),
    ("growisofs-M", growisofs_m, DVD_SEQ + DVD_OVER),
    ("wodim-atip", cdrecord_atip("wodim"), CD),
    ("wodim-msinfo-toc", cdrecord_msinfo_toc("wodim"), CD),
    ("wodim-tao", cdrecord_write("wodim", "-tao"), CD),
    ("wodim-sao", cdrecord_write("wodim", "-sao"), CD),
    ("wodim-multi", cdrecord_second_session("wodim"), CD),
    ("wodim-blank-fast", cdrecord_blank("wodim"), ["cd-rw"]),
    ("cdrskin-atip", cdrecord_atip("cdrskin"), CD),
    ("cdrskin-msinfo-toc", cdrecord_msinfo_toc("cdrskin"), CD),
    ("cdrskin-tao", cdrecord_write("cdrskin", "-tao"), CD + DVD_SEQ),
    ("cdrskin-sao", cdrecord_write("cdrskin", "-sao"), CD + ["dvd-r", "dvd-rw-seq"]),
    ("cdrskin-multi", cdrecord_second_session("cdrskin"), CD),
    ("cdrskin-blank-fast", cdrecord_blank("cdrskin"), ["cd-rw", "dvd-rw-seq"]),
]


def cases():
    return ["%s/%s" % (name, m) for name, _, media in ROWS for m in media]


def main():
    bindir, what = sys.argv[1], sys.argv[2]
    if what == "--list":
        print(";".join(cases()))
        return 0
    name, medium = what.split("/")
    op = next(fn for n, fn, media in ROWS if n == name and medium in media)
    work = tempfile.mkdtemp(prefix="vdrive-tools-")
    try:
        op(Case(bindir, work, medium))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
