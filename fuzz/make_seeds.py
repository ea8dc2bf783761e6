#!/usr/bin/env python3
"""Seed inputs of the fuzz targets, written into fuzz/corpus/<target>/.

    make_seeds.py [corpus folder]

The seeds come from the project itself: the example PLC programs and rack
files of examples/, frames, packets, documents and texts written here after
the formats the library and controller read, pictures encoded by cjpeg (the
JPEG tests' peer) and archives made by Python's zipfile (the ZIP tests'
judge). Each target reads its input through libFuzzer's FuzzedDataProvider;
Input below lays values out the way it takes them (lengths and choices from
the end, texts from the front), so that a seed means what it is meant to.
"""
import io
import os
import struct
import subprocess
import sys
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Input:
    """An input as FuzzedDataProvider takes it apart."""

    def __init__(self):
        self.front = bytearray()
        self.back = bytearray()  # in the order the provider consumes it

    def int_range(self, lo, hi, value, bits=64):
        span, rest, n = hi - lo, value - lo, 0
        while n * 8 < bits and (span >> (n * 8)) > 0:
            n += 1
        self.back += rest.to_bytes(n, "big") if n else b""
        return self

    def integral(self, bits, signed, value):
        lo = -(1 << (bits - 1)) if signed else 0
        return self.int_range(lo, lo + (1 << bits) - 1, value, bits)

    def boolean(self, value):
        return self.int_range(0, 255, 1 if value else 0, 8)

    def float_zero(self):
        return self.boolean(True).integral(32, False, 0)

    def raw(self, data):
        self.front += data
        return self

    def text(self, data):
        """A ConsumeRandomLengthString text: backslashes doubled, then its end."""
        self.front += data.replace(b"\\", b"\\\\") + b"\\;"
        return self

    def bytes(self):
        return bytes(self.front) + bytes(reversed(self.back))


def with_length_first(build):
    """Inputs whose first value is a length in 0..size of the whole input:
    build(inp) lays out the rest; the length's own bytes are found by trying."""
    for n in range(1, 9):
        inp = build()
        total = len(inp.front) + len(inp.back) + n
        if (total >> (8 * n)) == 0 and (n == 1 or (total >> (8 * (n - 1))) > 0):
            inp.back = bytearray(inp.first_length.to_bytes(n, "big")) + inp.back
            return inp.bytes()
    raise ValueError("no length width fits")


def document_then_ops(docs, lay_ops):
    """Seeds of targets that take a document first (its length leading) and
    then a run of operations on it: one seed per document, lay_ops(inp)
    laying out the same operations after each."""
    seeds = {}
    for name, doc in docs.items():
        def build(doc=doc):
            inp = Input()
            inp.first_length = len(doc)
            inp.raw(doc)
            lay_ops(inp)
            return inp
        seeds[name] = with_length_first(build)
    return seeds


def plc_line():
    seeds = {}
    for folder, _, files in os.walk(os.path.join(ROOT, "examples")):
        for name in files:
            if name.upper().endswith((".PLC", ".F")):
                with open(os.path.join(folder, name), "rb") as f:
                    text = f.read()
                rel = os.path.relpath(os.path.join(folder, name), os.path.join(ROOT, "examples"))
                inp = Input().int_range(0, 21, 2).integral(8, False, 1).integral(32, True, 1).raw(text)
                seeds["example_" + rel.replace(os.sep, "_")] = inp.bytes()
    lines = [b" ld : 1 , 2 , 0 ; check door ", b"LDG:1,2", b"END:", b"DLY:abc", b"G_LINK:1,2,3",
             b"IF:2,3,1&A.F&NUL", b"G_ADD_VD:13,0,BOX1@10.0.0.20@2017", b"#LE:4;start\nOUT:2,5,1\nGO:4\n",
             b"MOT:1,0,500&200&0&0&0&0&0&0&0&0&0", b"G_CALIB:6,0,1&0.0&0.0&5.0&100.0"]
    for i, line in enumerate(lines):
        label = 4 if b"#LE" in line else 0
        seeds[f"line_{i}"] = Input().int_range(0, 21, 2).integral(8, False, 1).integral(32, True, label).raw(
            line).bytes()
    return seeds


def plc_check():
    """Run directories for corlan-check: the examples' task 1, and small ones
    with a finding of each kind."""
    def run_dir(reset, flow, func, calib, userinfo, rest, flags=3):
        inp = Input().integral(8, False, flags)
        for text in (reset, flow, func, calib, userinfo):
            inp.text(text)
        return inp.raw(rest).bytes()

    def read(*parts):
        path = os.path.join(ROOT, "examples", *parts)
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    seeds = {}
    for example in sorted(os.listdir(os.path.join(ROOT, "examples"))):
        if not os.path.isdir(os.path.join(ROOT, "examples", example, "plc1")):
            continue
        seeds["example_" + example] = run_dir(read(example, "plc1", "RESET.PLC"), read(example, "plc1", "FLOW.PLC"),
                                              read(example, "plc1", "MEASURE.F"), b"",
                                              read(example, "userinfo.txt"), read(example, "plc1", "PASS.F"))
    user = b"[LOCAL_MACHINE]\nIPAddress = \"192.168.201.50\"\n"
    seeds["findings"] = run_dir(
        b"G_SETPOT:4,0,Pot=0@2000\nG_CALIB:6,0,0@5&0@50\nG_ADD_VD:13,0,BOX@10.0.0.300@2027\nG_AR:1\nEND\n",
        b"OTU:2,3,1\nOUT:2,4\nFL:NOSUCH.F\nGO:7\n#LE:1\nGO:1\nMOT:1,0,800&400&0\nDG:4,0,1\nIF:2,1,1&A.F&B.F\nEND\n",
        b"OUT:13,0,1@BOX@5\nEXIT\n", b"[6_0]\nVoltage = 2,,1,\nTrue = 0,10,\n[x\n", b"[LOCAL_MACHINE\n",
        b"\x00\x01\x02binary\rOUT:2,0,1\r" + b"A" * 1100)
    seeds["empty"] = run_dir(b"", b"", b"", b"", b"", b"", flags=0)
    seeds["loops"] = run_dir(b"#LE:1\nGO:2\n#LE:2\nGO:1\n", b"FL:A.F\nEND\n", b"FL:B.F\nEND\n", b"", user,
                             b"FL:A.F\nEND\n")
    return seeds


def frame(body, kind=b"X", checksum=b"0"):
    return b"{" + kind + b":" + body + b":" + checksum + b"}#"


def datagrams():
    def run(grams):
        inp = Input()
        for g, step in grams:
            inp.int_range(0, 4096, len(g)).boolean(step).raw(g)
        return inp.bytes()

    out = frame(b"CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=7;")
    return {
        "out": run([(out, True)]),
        "split": run([(out[:12], False), (out[12:], True)]),
        "two_in_one": run([(out + frame(b"CMD=CTL_DG;SlotID=3;ChIdx=1;CTL_DG=-3;"), True)]),
        "step": run([(frame(b"CMD=CTL_STEP;SlotID=1;ChIdx=0;CTL_STEP=-500;"), True)]),
        "clrcnt": run([(frame(b"cmd=ctl_clrcnt;slotid=5;chidx=0;"), True)]),
        "link": run([(frame(b"CMD=CTL_LINK;CTL_OUT=1;ChIdx=3;", b"CMD_NET", b"12345"), True)]),
        "stray_then_valid": run([(b"{a:b;c", False), (out, True)]),
        "noise": run([(b"#garbage{#\x00{CMD_HARD:Type=Vekt_IOS;:1}#", True)]),
    }


# ---- Standard packets ----
def head(kind, count, length=None):
    if length is None:
        length = 21
    return struct.pack("<BBBBBBHIHBIH", 0x55, 0xAA, 1, 1, 1, 0, 0, length, count, kind, 0, 0)


def text_field(s, size):
    return s[:size - 1].ljust(size, b"\0")


def packets():
    recs = {
        "info": (40, [struct.pack("<H", 1000 + i) + text_field(b"VIN%d" % i, 50) for i in range(3)]),
        "item": (99, [struct.pack("<H", 200 + i) for i in range(4)]),
        "item_new": (100, [struct.pack("<HhB", 200 + i, i, 1) for i in range(4)]),
        "std": (80, [struct.pack("<Hff", 300 + i, 1.5, 2.5) for i in range(3)]),
        "result": (1, [struct.pack("<H", 7100 + i) + text_field(b"%d.5" % i, 10) + b"\x01" for i in range(3)]),
        "result_str": (2, [struct.pack("<H", 9000 + i) + text_field(b"long %d" % i, 100) + b"\x00"
                           for i in range(3)]),
        "result_all": (3, [b"\xaa\xbb" + struct.pack("<iH", 1 + i % 2, 8000 + i) + text_field(b"r%d" % i, 100)
                           + b"\x01\x00" + b"\0" * 99 + b"\xff\xee" for i in range(2)]),
        # One curve of three points; the rest of its record, zero, is the
        # buffer's own padding.
        "prodat": (4, [struct.pack("<Ii", 5, 3) + b"".join(text_field(p, 20) for p in (b"0,1", b"10,3", b"20,2"))]),
    }
    seeds = {}
    for name, (kind, records) in recs.items():
        body = b"".join(records)
        length = 21 + (10028 if kind == 4 else len(body))
        image = head(kind, len(records), length) + body
        for ops_name, ops in (("read", range(0, 21)), ("write", range(21, 48))):
            def build(image=image, ops=ops):
                inp = Input()
                inp.first_length = len(image)
                inp.raw(image)
                inp.int_range(0, 512, 0)
                for op in ops:
                    inp.integral(16, True, 1001 if kind == 40 else 201)
                    inp.int_range(-2, 4, 2)
                    inp.integral(16, True, 3)
                    inp.text(b"abc")
                    inp.float_zero()
                    inp.int_range(0, 47, op)
                return inp
            seeds[f"{name}_{ops_name}"] = with_length_first(build)
    return seeds


def env_files():
    def run(main_how, back_how, save):
        inp = Input()
        for how in (main_how, back_how):
            inp.int_range(0, 3, how)
            if how:
                inp.int_range(0, 8, 0)
            if how == 2:
                inp.int_range(0, 189598, 100000)
        inp.boolean(save)
        return inp.bytes()

    seeds = {"both_good": run(1, 1, True), "main_missing": run(0, 1, False), "main_cut": run(2, 1, False),
             "both_missing": run(0, 0, False), "backup_cut": run(1, 2, True)}
    # One item's value and label changed.
    inp = Input().int_range(0, 3, 1).int_range(0, 8, 2)
    for region, size_at, data in ((2, 169 * 616 + 0, b"9,9,9,9,9,9,9,9,9,9,9,9,2: 0 :1,7\0"),
                                  (2, 75 * 616 + 256, b"changed label\0")):
        inp.int_range(0, 2, region).int_range(0, 299, size_at // 616).int_range(0, 615, size_at % 616)
        inp.int_range(1, 300, len(data)).raw(data)
    inp.int_range(0, 3, 1).int_range(0, 8, 0).boolean(False)
    seeds["item_changed"] = inp.bytes()
    return seeds


def env_export():
    def run(digest, length, patch=None):
        inp = Input().int_range(0, 2, digest).int_range(0, 2, length)
        if patch:
            inp.int_range(0, 8, 1).int_range(0, 2, 2).int_range(0, 299, 78).int_range(0, 615, 0)
            inp.int_range(1, 300, len(patch)).raw(patch)
        else:
            inp.int_range(0, 8, 0)
        if digest == 2:
            inp.raw(b"0123456789abcdef0123456789abcdef\0")
        if length == 1:
            inp.int_range(0, 188974, 1000)
        return inp.bytes()

    return {"matching": run(0, 0), "upper_case": run(1, 0, b"com2,9600,none,8,1\0"), "foreign": run(2, 0),
            "cut": run(0, 1), "longer": run(0, 2)}


def profile():
    def run(seed, section, key, value, room, text):
        inp = Input().int_range(0, 7, 0 if seed else 1)
        for name in (section, key):
            inp.text(name or b"").int_range(0, 7, 0 if name is None else 1)
        inp.text(value).int_range(0, 300, room).raw(text)
        return inp.bytes()

    seeds = {}
    for folder, _, files in os.walk(os.path.join(ROOT, "examples")):
        for name in files:
            if name.endswith(".ini"):
                with open(os.path.join(folder, name), "rb") as f:
                    text = f.read()
                tag = os.path.basename(folder)
                seeds[f"rack_{tag}"] = run(False, b"slots", b"2", b"0x81", 64, text)
                seeds[f"rack_{tag}_lists"] = run(False, None, None, b"", 40, text)
    lines = b"\r\n".join([b"; comment", b"[File&Path]", b"  key = \"quoted value\"  ", b"[ Other ]", b"a=1",
                          b"b = 0x10", b"[other]", b"a=2", b"novalue", b"=empty key", b"[broken"])
    seeds["sections"] = run(False, b"other", b"a", b"x", 5, lines)
    seeds["keys"] = run(False, b"Other", None, b"", 300, lines)
    seeds["write"] = run(False, b"new", b"k", b"v", 10, lines)
    # The seed file of the environment: items by their labels, the version
    # keys and the print settings.
    gb = lambda s: s.encode("gb2312")
    seed = b"\r\n".join([b"[File&Path]", gb("工作路径_SQL数据文件路径") + b"=D:\\VZ5DB2",
                         gb("通讯端口_测功机") + b"=com3,9600,none,8,1",
                         b"[LWPENVINFO]", gb("环境文件版本") + b"=100",
                         b"[AuxParam]", gb("打印类型") + b"=2", gb("系统惯量") + b"=1200.5"])
    seeds["lwpenv"] = run(True, b"", b"", b"", 0, seed)
    return seeds


def xml():
    docs = {
        "walk": b'<?xml version="1.0"?>\n<!-- c --><root a="1" b=\'two\'><item name="x" v=3/>'
                b'<item name="y"><sub k="v"/></item></root><second/>',
        "unclosed": b"<a><b attr=\"1\"><c></a>",
        "noclose": b"<a x='1'",
        "empty": b"",
    }
    ops = [(0, b"root"), (1, None), (4, b"name"), (2, None), (1, None), (4, b"k"), (3, None), (3, None),
           (0, b"second"), (4, b"second")]

    def lay_ops(inp):
        for op, arg in ops:
            inp.int_range(0, 4, op)
            if arg is not None:
                inp.text(arg)
    return document_then_ops(docs, lay_ops)


def jpeg():
    def ppm(w, h, grey):
        pixels = bytearray()
        for y in range(h):
            for x in range(w):
                pixels += bytes(((x * 37) & 255, (y * 53) & 255, ((x + y) * 19) & 255))
        if grey:
            return b"P5\n%d %d\n255\n" % (w, h) + bytes(pixels[1::3])
        return b"P6\n%d %d\n255\n" % (w, h) + bytes(pixels)

    def cjpeg(source, options):
        return subprocess.run(["cjpeg"] + options, input=source, check=True, capture_output=True).stdout

    base = ["-quality", "50", "-baseline", "-dct", "int"]
    return {
        "grey_17x9": cjpeg(ppm(17, 9, True), base),
        "444_8x8": cjpeg(ppm(8, 8, False), base + ["-sample", "1x1,1x1,1x1"]),
        "420_16x16_opt": cjpeg(ppm(16, 16, False), base + ["-sample", "2x2,1x1,1x1", "-optimize"]),
        "422_restart": cjpeg(ppm(24, 8, False), base + ["-sample", "2x1,1x1,1x1", "-restart", "1B"]),
    }


def zips():
    def make(entries, method=zipfile.ZIP_DEFLATED):
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", method) as z:
            for name, data in entries:
                # A fixed time stamp: the same seeds on every run.
                z.writestr(zipfile.ZipInfo(name, date_time=(2020, 1, 2, 3, 4, 6)), data, compress_type=method)
        return buf.getvalue()

    def streamed():
        """Written to a stream that cannot seek: sizes and CRC in data descriptors."""
        class Stream(io.RawIOBase):
            def __init__(self):
                self.data = bytearray()

            def writable(self):
                return True

            def write(self, b):
                self.data += b
                return len(b)

        out = Stream()
        with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
            with z.open(zipfile.ZipInfo("log.txt", date_time=(2020, 1, 2, 3, 4, 6)), "w") as f:
                f.write(b"line\r\n" * 30)
        return bytes(out.data)

    extra = zipfile.ZipInfo("stamped.txt", date_time=(2020, 1, 2, 3, 4, 6))
    extra.extra = b"\x55\x54\x05\x00\x01\x00\x00\x00\x00"  # an extended time stamp field
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", zipfile.ZIP_DEFLATED) as z:
        z.comment = b"station archive"
        z.writestr(extra, b"stamped", compress_type=zipfile.ZIP_DEFLATED)
    return {
        "one_deflated": make([("result.txt", b"00001,CO,0.5,PASS\n" * 20)]),
        "two_stored": make([("a.txt", b"alpha"), ("b.ini", b"[x]\r\nk=v\r\n")], zipfile.ZIP_STORED),
        "folder_entry": make([("sub/", b""), ("sub/in.txt", b"inner")]),
        "empty_archive": make([]),
        "utf8_name": make([("\u4e2d\u6587.txt", b"name in UTF-8"), ("plain.txt", b"")]),
        "leaving_folder": make([("../up.txt", b"outside"), ("in.txt", b"inside")]),
        "data_descriptor": streamed(),
        "comment_and_extra": buf.getvalue(),
    }


def codecs():
    def run(which, code, text):
        return Input().int_range(0, 12, which).int_range(-1, 4, code).raw(text).bytes()

    return {
        "base64": run(0, 0, b"QUJDZA=="), "base64_enc": run(1, 0, b"\x00\xff\x10"),
        "utf8": run(2, 0, "中国".encode("utf-8") + b"\x80a"),
        "url_gb": run(3, 0, b"a+b%2Dc%4"), "url_utf8": run(4, 0, b"%E4%B8%AD%zz+"),
        "esc": run(5, 0, b"a\\nb\\Rc\n"), "digit": run(6, 0, b"BCD&150"), "hex": run(7, 0, b"41aZ"),
        "tohex": run(8, 0, b"\x01\xfe"), "bin": run(9, 1, b"101"), "xml": run(10, 0, b"&amp;amp;&lt;a&gt;#'\""),
        "md5": run(11, 0, b"abc"), "hexint": run(12, 0, b"FFFFFFFF"),
    }


def pinyin():
    gb = lambda s: s.encode("gb2312")
    return {"zhongguo": gb("中国A1"), "hash_spaces": b"##  " + gb("中 国") + b" ", "comma": gb("中，国"),
            "unassigned": b"\xd7\xfa", "trail_fe": b"\xb0\xfe\xf7\xfe"}


def dates():
    def run(year, day, month, days, a, b):
        inp = Input().integral(32, True, year).integral(8, True, day).integral(8, True, month)
        return inp.integral(32, True, days).text(a).raw(b).bytes()

    return {
        "span": run(2016, 1, 3, 366, b"2016-12-31", b"2017-01-01"),
        "times": run(2015, 10, 3, 38, b"2015-01-01 23:59:59", b"2015-01-02 00:00:01"),
        "format": run(2015, 31, 12, 0, b"2015-03", b"2015-03-04   08:05:09"),
        "minute": run(2000, 29, 2, -5, b"", b"8:5:30"),
    }


def registry():
    machine = (b"WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n\n"
               b"[Software\\\\Classes\\\\.dat] 1700000000\n#time=1da1747c67fd687\n@=\"datFile\"\n\n"
               b"[Software\\\\Classes\\\\datFile\\\\DefaultIcon] 1700000000\n#time=1da1747c67fd687\n"
               b"@=\"D:\\\\VZ5\\\\app.exe,0\"\n\n"
               b"[Software\\\\ODBC\\\\ODBC.INI\\\\VZ5] 1700000000\n#time=1da1747c67fd687\n"
               b"\"LastUser\"=\"\\x7ba1\\x7406\"\n\"Count\"=dword:0000000a\n"
               b"\"Bin\"=hex:00,01,02,\\\n  03\n\"Multi\"=str(7):\"a\\0b\\0\"\n")
    broken = b"WINE REGISTRY Version 2\n[Software\\\\x] 1\n\"a\"=dword:zz\n\"b=\"open\n[\n@=hex:0"
    # Edits: make a key, set a value in it, remove a value, remove a key.
    edits = [(0, [b"Software\\Vz5\\Line"]), (1, [b"Software\\Vz5", b"Name"]), (2, [b"Software", b"x"]),
             (3, [b"Software\\Classes", b".dat"])]

    def lay_ops(inp):
        for op, texts in edits:
            inp.int_range(0, 3, op)
            for t in texts:
                inp.text(t)
            if op == 1:
                inp.integral(32, False, 1).text(b"value")
    return document_then_ops({"machine": machine, "broken": broken, "empty": b""}, lay_ops)


TARGETS = {"plc_line": plc_line, "plc_check": plc_check, "datagrams": datagrams, "packet": packets, "env_files": env_files,
           "env_export": env_export, "profile": profile, "xml": xml, "jpeg": jpeg, "zip": zips,
           "codecs": codecs, "pinyin": pinyin, "dates": dates, "registry": registry}


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "fuzz", "corpus")
    for target, make in TARGETS.items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in make().items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
