#!/usr/bin/env python3
"""The Wireshark dissectors (tools/wireshark/vz5-station.lua) in tshark, on
captures made here from real traffic.

usage: dissector_test.py rack|library|malformed --bin <build/bin> --source <tree> --out <folder>

rack       Corlan on examples/cards and controller B of examples/cards-peer,
           linked to it. Every command kind goes through corlan-host, frames
           with a bad checksum, split over two datagrams, two in one datagram
           and after garbage come from a host socket, and A's flow sends its
           link frames to B. The capture of both controllers' ports is decoded
           and held, field by field, against what was sent and what the two
           simulated racks show; every report of every card model is held
           against its own body.
library    two station programs (wireshark_netpeer) send each other standard
           packets of every kind in framed blocks through the library's data
           channel; the decoded blocks, packets and records are held against
           what the sender wrote.
malformed  a capture written here from a table of broken and edge-case
           datagrams: each gets its exact Info text, and is marked malformed
           (an expert info of the malformed group) exactly when it should be.

No tshark output may hold "Lua Error" or a dissector fault. Each capture is
also dissected under a stock Lua 5.4 (lua54_harness.lua): the Info texts must
match tshark's. The captures and the Info lines stay in the --out folder.
Exit 0 passed, 1 failed, 77 skipped (no tshark, dumpcap or lua5.4, or
capturing on the loopback interface not permitted).
"""
import argparse
import json
import os
import random
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

SKIP = 77
LUA = "tools/wireshark/vz5-station.lua"
HARNESS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "lua54_harness.lua")
MALFORMED_GROUP = "117440512"  # expert.group.MALFORMED


class Failure(Exception):
    pass


class Skip(Exception):
    pass


class Checks:
    """Collects every mismatch instead of stopping at the first."""

    def __init__(self):
        self.failures = []

    def eq(self, what, got, want):
        if got != want:
            self.failures.append(f"{what}: got {got!r}, want {want!r}")

    def true(self, what, cond):
        if not cond:
            self.failures.append(what)


STARTED = time.monotonic()


def step(text):
    """A progress line with the time since the start, for the test log."""
    print(f"{time.monotonic() - STARTED:6.1f} s  {text}", flush=True)


def until(cond, seconds, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = cond()
        if value:
            return value
        time.sleep(step)
    return cond()


# ---- Frames, ports, captures ---------------------------------------------

def checksum(body):
    return (65536 - sum(body.encode()) % 65536) % 65536


def frame(ftype, body, sum_=None):
    return ("{%s:%s:%d}#" % (ftype, body, checksum(body) if sum_ is None else sum_)).encode()


def grouped(n):
    return f"{n:,}"


_registered = None


def registered_udp_ports():
    """UDP ports some dissector of tshark claims: the test's ports avoid them."""
    global _registered
    if _registered is None:
        out = subprocess.run(["tshark", "-G", "decodes"], capture_output=True, text=True).stdout
        _registered = {int(f[1]) for f in (l.split("\t") for l in out.splitlines())
                       if len(f) >= 3 and f[0] == "udp.port" and f[1].isdigit()}
    return _registered


def free_ports(n):
    ports = []
    while len(ports) < n:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.bind(("127.0.0.1", 0))
            p = s.getsockname()[1]
        if p not in registered_udp_ports() and p not in ports:
            ports.append(p)
    return ports


class Datagram:
    def __init__(self, number, src, sport, dst, dport, payload):
        self.number, self.src, self.sport, self.dst, self.dport, self.payload = \
            number, src, sport, dst, dport, payload


def read_pcap(path):
    data = open(path, "rb").read()
    magic, _, _, _, _, _, link = struct.unpack_from("<IHHiIII", data)
    if magic != 0xA1B2C3D4 or link != 1:
        raise Failure(f"{path}: not a microsecond pcap of Ethernet frames (magic {magic:#x}, link {link})")
    off, number, grams = 24, 0, []
    while off + 16 <= len(data):
        _, _, incl, _ = struct.unpack_from("<IIII", data, off)
        pkt = data[off + 16:off + 16 + incl]
        off += 16 + incl
        number += 1
        if len(pkt) < 34 or pkt[12:14] != b"\x08\x00" or pkt[23] != 17:
            continue
        ihl = (pkt[14] & 15) * 4
        udp = 14 + ihl
        sport, dport, ulen = struct.unpack_from("!HHH", pkt, udp)
        grams.append(Datagram(number, socket.inet_ntoa(pkt[26:30]), sport, socket.inet_ntoa(pkt[30:34]), dport,
                              pkt[udp + 8:udp + ulen]))
    return grams


def write_pcap(path, grams):
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHiIII", 0xA1B2C3D4, 2, 4, 0, 0, 262144, 1))
        for i, (sport, dport, payload) in enumerate(grams):
            udp = struct.pack("!HHHH", sport, dport, 8 + len(payload), 0) + payload
            ip = struct.pack("!BBHHHBBH4s4s", 0x45, 0, 20 + len(udp), i, 0, 64, 17, 0,
                             socket.inet_aton("127.0.0.1"), socket.inet_aton("127.0.0.1")) + udp
            eth = b"\0" * 12 + b"\x08\x00" + ip
            f.write(struct.pack("<IIII", 1700000000 + i, 0, len(eth), len(eth)) + eth)


class Capture:
    """dumpcap on the loopback interface with a capture filter on the test's own ports; with between,
    only datagrams from one of them to another, so that a program of another test that sends to a port
    this test took over after it is not captured."""

    def __init__(self, path, ports, between=False):
        self.path = path
        if between:
            own = " or ".join(str(p) for p in ports)
            filt = f"udp src port ({own}) and udp dst port ({own})"
        else:
            filt = " or ".join(f"udp port {p}" for p in ports)
        self.proc = subprocess.Popen(["dumpcap", "-i", "lo", "-f", filt, "-P", "-w", path],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.err = ""
        ready = threading.Event()

        def read():
            for line in iter(self.proc.stderr.readline, ""):
                self.err += line
                if "Capturing on" in line:
                    ready.set()
            ready.set()

        threading.Thread(target=read, daemon=True).start()
        ready.wait(20)
        if self.proc.poll() is not None or "Capturing on" not in self.err:
            self.proc.kill()
            if re.search(r"permission|not permitted|Operation not permitted", self.err, re.I):
                raise Skip("capturing on the loopback interface is not permitted here (run as root or give "
                           "dumpcap the capture capabilities): " + self.err.strip())
            raise Failure("dumpcap did not start: " + self.err.strip())
        time.sleep(0.3)  # the filter is attached; let the first packets find it

    def stop(self):
        time.sleep(0.3)
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        return read_pcap(self.path)


# ---- tshark and the Lua 5.4 run ----------------------------------------------

def _merge(pairs):
    """JSON objects whose keys repeat (tshark repeats a field's key): a list of the values."""
    obj = {}
    for k, v in pairs:
        if k in obj:
            if not isinstance(obj[k], list) or not getattr(obj[k], "merged", False):
                obj[k] = MergedList([obj[k]])
            obj[k].append(v)
        else:
            obj[k] = v
    return obj


class MergedList(list):
    merged = True


def as_list(v):
    if v is None:
        return []
    return list(v) if isinstance(v, MergedList) else [v]


_index = {}


def values(node, key):
    """Every value of a field anywhere below node, in order."""
    idx = _index.get(id(node))
    if idx is None:
        idx = {}

        def walk(n):
            if isinstance(n, dict):
                for k, v in n.items():
                    for item in as_list(v):
                        idx.setdefault(k, []).append(item)
                        walk(item)
            elif isinstance(n, list):
                for item in n:
                    walk(item)

        walk(node)
        _index[id(node)] = idx
    return idx.get(key, [])


def one(node, key):
    vals = [v for v in values(node, key) if not isinstance(v, dict)]
    return vals[0] if len(vals) == 1 else (None if not vals else vals)


class Decoded:
    """tshark's view of one capture: the tree of each frame, and its Info, protocol and expert groups."""

    def __init__(self, lua, capture, prefs, log):
        base = ["tshark", "-n", "-X", "lua_script:" + lua, "-r", capture]
        for p in prefs:
            base += ["-o", p]
        try:
            tree = subprocess.run(base + ["-T", "json"], capture_output=True, encoding="utf-8")
            cols = subprocess.run(base + ["-T", "fields", "-E", "separator=\t", "-E", "occurrence=a", "-E",
                                          "aggregator=|", "-e", "frame.number", "-e", "_ws.col.Protocol", "-e",
                                          "_ws.col.Info", "-e", "_ws.expert.group", "-e", "_ws.expert.message"],
                                  capture_output=True, encoding="utf-8")
        except UnicodeDecodeError as e:
            raise Failure(f"tshark wrote text that is no UTF-8: {e}")
        self.output = tree.stdout + tree.stderr + cols.stdout + cols.stderr
        with open(log, "a") as f:
            f.write(cols.stdout + tree.stderr + cols.stderr)
        if tree.returncode != 0 or cols.returncode != 0:
            raise Failure(f"tshark failed: {tree.stderr}{cols.stderr}")
        self.tree = {}
        for pkt in json.loads(tree.stdout, object_pairs_hook=_merge):
            layers = pkt["_source"]["layers"]
            self.tree[int(layers["frame"]["frame.number"])] = layers
        self.cols = {}
        for line in cols.stdout.splitlines():
            f = (line.split("\t") + [""] * 5)[:5]
            self.cols[int(f[0])] = {"protocol": f[1], "info": f[2], "groups": f[3].split("|") if f[3] else [],
                                    "messages": f[4]}

    def info(self, n):
        return self.cols[n]["info"]

    def malformed(self, n):
        return MALFORMED_GROUP in self.cols[n]["groups"]


def lua54_infos(lua, grams, out, corlan_ports="", dorlix_ports=""):
    """Info of each datagram under a stock Lua 5.4; None when lua5.4 is not installed."""
    lua54 = shutil.which("lua5.4")
    if not lua54:
        return None
    listing = os.path.join(out, "datagrams.txt")
    with open(listing, "w") as f:
        for g in grams:
            f.write(f"{g.number}\t{g.src}\t{g.sport}\t{g.dst}\t{g.dport}\t{g.payload.hex()}\n")
    r = subprocess.run([lua54, HARNESS, lua, listing, corlan_ports, dorlix_ports], capture_output=True, text=True)
    if r.returncode != 0:
        raise Failure("the Lua 5.4 run failed:\n" + r.stderr[-3000:])
    infos = {"faults": r.stderr.splitlines()}
    for line in r.stdout.splitlines():
        number, proto, info = (line.split("\t", 2) + ["", ""])[:3]
        infos[int(number)] = (proto, info)
    return infos


def common_checks(c, decoded, grams, lua54, ours):
    """No Lua error anywhere; the protocol of every datagram; Lua 5.4 gives the same Info."""
    for bad in ("Lua Error", "dissector fault"):
        at = decoded.output.find(bad)
        c.true(f"tshark output holds '{bad}': " + decoded.output[max(0, at - 200):at + 300], at < 0)
    for g in grams:
        want = ours(g)
        if want:
            c.eq(f"protocol of frame {g.number}", decoded.cols[g.number]["protocol"], want)
    if lua54 is None:
        return
    for fault in lua54["faults"][:5]:
        c.failures.append("under Lua 5.4: " + fault)
    for g in grams:
        if not g.payload:
            continue
        proto = decoded.cols[g.number]["protocol"]
        if proto.startswith("VZ5"):
            c.eq(f"Info of frame {g.number} under Lua 5.4", lua54[g.number], (proto, decoded.info(g.number)))
        else:
            c.eq(f"frame {g.number} under Lua 5.4", lua54[g.number][0], "-")


def save_infos(decoded, grams, path):
    with open(path, "w") as f:
        for g in grams:
            f.write(f"{g.number:4d} {g.sport:5d} -> {g.dport:5d}  {decoded.cols[g.number]['protocol']:9s} "
                    f"{decoded.info(g.number)}\n")


# ---- The card models: what each report's fields must be ------------------------

MODELS = {
    "Vekt_CPU": ("cpu", [("IOL8", "in", 0), ("IOM8", "in", 8), ("OL8", "out", 0), ("OM8", "out", 8)], {}),
    "Vekt_IOS": ("ios", [("IOL8", "in", 0), ("IOM8", "in", 8), ("OL8", "out", 0), ("OM8", "out", 8),
                         ("OH8", "out", 16)], {}),
    "Vekt_STMTR": ("stmtr", [("IOL8", "io", 0), ("IOM8", "io", 8)], {"motors": 8}),
    "Vekt_ASDA": ("asda", [("IOL8", "io", 0), ("IOM8", "io", 8)], {"motors": 4}),
    "Vekt_CYMSTR": ("cymstr", [], {"cylinders": 3}),
    "Vekt_ABSENC": ("absenc", [], {"encoders": 4}),
    "Plov_DPHIO": ("dphio", [], {"analog": 8}),
    "Vekt_NET": ("net", [], {"links": 256}),
}


def cylinder_text(s):
    if s & 0x80:
        return "alarm"
    if s & 0x01 or not s & 0x10:
        return "moving"
    return "in-position" if not s & 0x40 else "no-position"


def report_fields(body):
    """The fields a report body must decode to: field name -> value."""
    kv = {}
    for item in body.split(";")[:-1]:
        k, v = item.split("=", 1)
        kv.setdefault(k, v)
    t = kv["Type"]
    mid, byts, more = MODELS[t]
    p = f"vz5corlan.{mid}."
    want = {"vz5corlan.card.type": t, "vz5corlan.card.typeid": int(kv["TypeID"]),
            "vz5corlan.card.slot": int(kv["SlotID"])}
    for key, group, first in byts:
        v = int(kv[key])
        want[p + key.lower()] = v
        for k in range(8):
            want[f"{p}{group}{first + k}"] = (v >> k) & 1
    for k in range(more.get("motors", 0)):
        want[f"{p}cnt{k}"] = int(kv[f"CNT{k}"])
        want[f"{p}ocnt{k}"] = int(kv[f"OCNT{k}"])
    for k in range(more.get("cylinders", 0)):
        for key in ("ALARM", "INP", "AREA", "BUSY", "SVRE", "SetON"):
            want[f"{p}{key.lower()}{k}"] = int(kv[f"{key}{k}"])
        s = int(kv[f"WORKSTATE{k}"])
        want[f"{p}workstate{k}"] = s
        want[f"{p}state{k}"] = cylinder_text(s)
    for k in range(more.get("encoders", 0)):
        want[f"{p}cnt{k}"] = int(kv[f"CNT{k}"])
    for k in range(more.get("analog", 0)):
        want[f"{p}cnt{k}"] = int(kv[f"CNT{k}"], 16)
        want[f"{p}a{k}"] = float(kv[f"A{k}"])
    for k in range(more.get("links", 0)):
        want[f"{p}d{k}"] = int(kv[f"D{k}"])
    return t, want


def field_value(raw, like):
    if isinstance(like, str):
        return raw
    if isinstance(like, float):
        return float(raw)
    return int(raw, 0)


def check_fields(c, what, node, want):
    for key, value in want.items():
        got = one(node, key)
        if got is None or isinstance(got, list):
            c.failures.append(f"{what}: field {key} found {got!r}, want {value!r}")
            continue
        got = field_value(got, value)
        if isinstance(value, float):
            c.true(f"{what}: {key} = {got}, want {value}", abs(got - value) < 1e-6)
        else:
            c.eq(f"{what}: {key}", got, value)


# ---- Running the controllers ------------------------------------------------

class Child:
    """A child process with its output collected on a thread."""

    def __init__(self, cmd, env=None, cwd=None):
        self.proc = subprocess.Popen(cmd, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                     text=True, start_new_session=True)
        self.text = ""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in iter(self.proc.stdout.readline, ""):
            with self.lock:
                self.text += line

    def wait_for(self, text, seconds):
        return until(lambda: text in self.text, seconds)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Controller(Child):
    def __init__(self, binary, example, run, port, sim, replace=None):
        shutil.copytree(example, run)
        os.makedirs(os.path.join(run, "home"))
        for old, new in (replace or {}).items():
            path = os.path.join(run, "plc1", "RESET.PLC")
            text = open(path).read()
            if old not in text:
                raise Failure(f"{path} no longer holds {old!r}")
            open(path, "w").write(text.replace(old, new))
        self.port, self.sim_port = port, sim
        env = {k: v for k, v in os.environ.items() if k not in ("CORLAN_BUS", "CORLAN_SIM_PORT")}
        env.update(CORLAN_RUNDIR=run, CORLAN_PIDFILE=os.path.join(run, "pid"), CORLAN_PORT=str(port),
                   CORLAN_IFACE="lo", CORLAN_HOMEDIR=os.path.join(run, "home"),
                   CORLAN_BUS="sim:" + os.path.join(run, "rack.ini"), CORLAN_SIM_PORT=str(sim))
        super().__init__([os.path.join(binary, "Corlan")], env=env, cwd=run)

    def sim(self, request):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(2)
            s.sendto(request.encode(), ("127.0.0.1", self.sim_port))
            return s.recv(65536).decode().strip()

    def reg(self, slot, reg):
        r = self.sim(f"get {slot} {reg}")
        return int(r) if r.isdigit() else None


class Host:
    """A host socket: sends raw datagrams and keeps every report it receives."""

    def __init__(self, port):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", port))
        self.sock.settimeout(0.2)
        self.reports = []  # (time, controller port, body)
        self.lock = threading.Lock()
        self.running = True
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        while self.running:
            try:
                data, addr = self.sock.recvfrom(65536)
            except (socket.timeout, OSError):
                continue
            for m in re.finditer(rb"\{CMD_HARD:([^:]*):\d+\}#", data):
                with self.lock:
                    self.reports.append((time.monotonic(), addr[1], m.group(1).decode()))

    def send(self, port, payload):
        self.sock.sendto(payload, ("127.0.0.1", port))

    def seen(self, port, since, pattern):
        with self.lock:
            return [b for t, p, b in self.reports if p == port and t >= since and re.search(pattern, b)]

    def close(self):
        self.running = False
        self.sock.close()


def corlan_host(binary, *args):
    r = subprocess.run([os.path.join(binary, "corlan-host")] + [str(a) for a in args], capture_output=True,
                       text=True, timeout=30)
    if r.returncode != 0:
        raise Failure(f"corlan-host {' '.join(map(str, args))}: {r.stdout}{r.stderr}")
    return r.stdout


def find(grams, sport, dport, payload):
    """The datagram the test sent; the live view repeats its NUL while a controller is silent: the first counts."""
    hits = [g for g in grams if g.sport == sport and g.dport == dport and g.payload == payload]
    if not hits or (len(hits) > 1 and payload != frame("CMD_CTL", "CMD=NUL;")):
        raise Failure(f"{len(hits)} datagrams {sport} -> {dport} {payload[:60]!r} in the capture")
    return hits[0]


# ---- rack ---------------------------------------------------------------------

def rack(a, c):
    pa, psa, pb, psb, pw, pc, ph = free_ports(7)
    work = tempfile.mkdtemp(prefix="vz5-wireshark.")
    cap_path = os.path.join(a.out, "rack.pcap")
    cap = Capture(cap_path, [pa, pb])
    children = []
    sent = []  # (source port, destination port, payload, Info, fields)
    host = None
    try:
        ctl_b = Controller(a.bin, os.path.join(a.source, "examples", "cards-peer"), os.path.join(work, "b"), pb, psb)
        children.append(ctl_b)
        ctl_a = Controller(a.bin, os.path.join(a.source, "examples", "cards"), os.path.join(work, "a"), pa, psa,
                           {"B@127.0.0.1@2027": f"B@127.0.0.1@{pb}"})
        children.append(ctl_a)
        if not ctl_a.wait_for("SYN_LD: SlotIdx:2  ChIdx:0 1", 20):
            raise Failure("controller A's flow did not start:\n" + ctl_a.text[-3000:])
        if not ctl_b.wait_for("SYN_LD: SlotIdx:13  ChIdx:5 1", 20):
            raise Failure("controller B's flow did not start:\n" + ctl_b.text[-3000:])
        step("both controllers wait in their flows")

        # The host tool's live view registers with NUL and stays for a cycle.
        watch = Child([os.path.join(a.bin, "corlan-host"), "watch", "--once", "--wait", "15", "--local-port",
                       str(pw), f"127.0.0.1:{pa}"])
        children.append(watch)
        sent.append((pw, pa, frame("CMD_CTL", "CMD=NUL;"), "NUL (no operation)", {"vz5corlan.cmd": "NUL"}))
        # Its NUL must not fall between the two halves of the split frame below.
        if not ctl_a.wait_for(f"Add [127.0.0.1 {pw}]", 15):
            raise Failure("corlan-host watch never registered with A:\n" + watch.text)
        host = Host(ph)

        def command(words, info, fields):
            out = corlan_host(a.bin, "send", "--local-port", pc, f"127.0.0.1:{pa}", *words)
            m = re.match(r"sent (\S+) to ", out)
            if not m:
                raise Failure("corlan-host send said: " + out)
            sent.append((pc, pa, m.group(1).encode(), info, fields))

        def raw(port, payload, info, fields=None):
            host.send(port, payload)
            sent.append((ph, port, payload, info, fields or {}))

        command(["out", 2, 5, 1], "CTL_OUT slot 2 ch 5 := 1",
                {"vz5corlan.cmd": "CTL_OUT", "vz5corlan.cmd.code": 3, "vz5corlan.slot": 2, "vz5corlan.ch": 5,
                 "vz5corlan.value": 1, "vz5corlan.level": 1, "vz5corlan.type": "CMD_CTL"})
        command(["step", 1, 1, 300], "CTL_STEP slot 1 ch 1 steps 300 forward",
                {"vz5corlan.cmd": "CTL_STEP", "vz5corlan.cmd.code": 1, "vz5corlan.slot": 1, "vz5corlan.ch": 1,
                 "vz5corlan.value": 300, "vz5corlan.steps": 300, "vz5corlan.dir": 0,
                 "vz5corlan.mot": "300&200&0&0&0&0&0&0&0&0&0"})
        command(["dg", 3, 1, 5], "CTL_DG slot 3 ch 1 -> position 5",
                {"vz5corlan.cmd": "CTL_DG", "vz5corlan.cmd.code": 4, "vz5corlan.slot": 3, "vz5corlan.ch": 1,
                 "vz5corlan.value": 5, "vz5corlan.pos": 5})
        command(["link", 7, 3], f"CTL_LINK to 127.0.0.1:{pa} D7 := 3",
                {"vz5corlan.cmd": "CTL_LINK", "vz5corlan.cmd.code": 5, "vz5corlan.type": "CMD_NET",
                 "vz5corlan.link.ch": 7, "vz5corlan.link.value": 3, "vz5corlan.link.box": f"127.0.0.1:{pa}"})
        # Frames the tool would never send; the controller still acts on them.
        bad = frame("CMD_CTL", "CMD=CTL_OUT;SlotID=2;ChIdx=6;CTL_OUT=1;", 12345)
        raw(pa, bad, "CTL_OUT slot 2 ch 6 := 1 [bad checksum]",
            {"vz5corlan.checksum": 12345, "vz5corlan.checksum.status": 0,
             "vz5corlan.checksum.calculated": checksum("CMD=CTL_OUT;SlotID=2;ChIdx=6;CTL_OUT=1;")})
        split = frame("CMD_CTL", "CMD=CTL_OUT;SlotID=2;ChIdx=7;CTL_OUT=1;")
        raw(pa, split[:20], "frame start held for the next datagram (20 B)")
        raw(pa, split[20:], "CTL_OUT slot 2 ch 7 := 1 [reassembled, started in frame {split}]",
            {"vz5corlan.ch": 7, "vz5corlan.checksum.status": 1})
        raw(pa, b"junk\0 " + frame("CMD_CTL", "CMD=NUL;"), "garbage 4 B skipped | NUL byte | NUL (no operation) "
            "[malformed]")
        raw(pa, frame("CMD_CTL", "CMD=CTL_OUT;SlotID=2;ChIdx=3;CTL_OUT=1;") +
            frame("CMD_CTL", "CMD=CTL_OUT;SlotID=2;ChIdx=4;CTL_OUT=9;"),
            "CTL_OUT slot 2 ch 3 := 1 | CTL_OUT slot 2 ch 4 := 1")
        raw(pb, frame("CMD_CTL", "CMD=NUL;"), "NUL (no operation)")

        # The racks' encoder 1, analog channel 2, and the vehicle that starts A's flow.
        for req in ("set 5 34 0x34", "set 5 35 0x12", "set 6 36 0x34", "set 6 37 0x12", "set 2 8 1"):
            if ctl_a.sim(req) != "ok":
                raise Failure(f"rack A refused '{req}'")
        step("commands and frames sent")
        if not until(lambda: host.seen(pa, 0, r"Type=Vekt_STMTR;.*;CNT1=300;"), 15):
            raise Failure("the stepper never reported the 300 steps of channel 1")
        step("the stepper reported its 300 steps")
        command(["clrcnt", 1, 1], "CTL_CLRCNT slot 1 ch 1",
                {"vz5corlan.cmd": "CTL_CLRCNT", "vz5corlan.cmd.code": 2, "vz5corlan.slot": 1, "vz5corlan.ch": 1})
        # A full cycle of A's reports after the last command, then the racks'
        # state; nothing the flow does later changes what is compared.
        since = time.monotonic() + 0.6
        if not until(lambda: all(host.seen(pa, since, "Type=" + t + ";") for t in MODELS), 15):
            raise Failure("no full report cycle of A after the commands")
        rack_state = {"A outputs": ctl_a.reg(2, 5), "A cylinder 1": ctl_a.reg(3, 0x61)}
        step("a full report cycle of A after the commands")
        if not until(lambda: ctl_b.reg(2, 5) == 1, 25):
            raise Failure("B's lamp did not come on: the link from A never arrived\nA:\n" + ctl_a.text[-2000:])
        step("B's lamp is on")
        watch.proc.wait(20)
    finally:
        for ch in reversed(children):
            ch.stop()
        if host:
            host.close()
        grams = cap.stop()
        shutil.rmtree(work, ignore_errors=True)

    log = os.path.join(a.out, "rack-tshark.txt")
    open(log, "w").close()
    step(f"capture of {len(grams)} datagrams stopped")
    decoded = Decoded(a.lua, cap_path, [f"vz5corlan.ports:{pa},{pb}"], log)
    save_infos(decoded, grams, os.path.join(a.out, "rack-info.txt"))
    step("tshark done")
    lua54 = lua54_infos(a.lua, grams, a.out, f"{pa},{pb}")
    step("Lua 5.4 done")
    common_checks(c, decoded, grams, lua54, lambda g: "VZ5CORLAN")

    # Every datagram the test sent, by its bytes.
    split_first = None
    for sport, dport, payload, info, fields in sent:
        g = find(grams, sport, dport, payload)
        if "held for the next" in info:
            split_first = g.number
        info = info.replace("{split}", str(split_first))
        c.eq(f"Info of frame {g.number}", decoded.info(g.number), info)
        c.eq(f"malformed mark of frame {g.number}", decoded.malformed(g.number), "[malformed]" in info)
        check_fields(c, f"frame {g.number} ({info})", decoded.tree[g.number], fields)
        if "[bad checksum]" not in info and "held" not in info and "garbage" not in info and "|" not in info:
            c.eq(f"checksum status of frame {g.number}", one(decoded.tree[g.number], "vz5corlan.checksum.status"),
                 "1")
    reassembled = find(grams, ph, pa, split[20:])
    c.eq("split frame: started in", one(decoded.tree[reassembled.number], "vz5corlan.started_in"), str(split_first))

    # A's link frames to B: three copies of every change of link byte 5.
    links = [g for g in grams if g.sport == pa and g.dport == pb and g.payload.startswith(b"{CMD_NET:")]
    on = 0
    for g in links:
        m = re.fullmatch(rb"\{CMD_NET:Cmd=CTL_LINK;CTL_OUT=(\d+);ChIdx=5;:\d+\}#", g.payload)
        c.true(f"frame {g.number} from A to B is no link frame: {g.payload!r}", m)
        if not m:
            continue
        v = int(m.group(1))
        on += v == 1
        c.eq(f"Info of link frame {g.number}", decoded.info(g.number), f"CTL_LINK to 127.0.0.1:{pb} D5 := {v}")
        check_fields(c, f"link frame {g.number}", decoded.tree[g.number],
                     {"vz5corlan.type": "CMD_NET", "vz5corlan.cmd": "CTL_LINK", "vz5corlan.link.ch": 5,
                      "vz5corlan.link.value": v, "vz5corlan.link.box": f"127.0.0.1:{pb}",
                      "vz5corlan.checksum.status": 1})
    c.true(f"{on} link frames setting B's link byte 5, want 3", on >= 3)

    # Every report, every field, against its own body.
    models = {pa: set(), pb: set()}
    last = {}
    moving = 0
    for g in grams:
        m = re.fullmatch(rb"\{CMD_HARD:([^:]*):(\d+)\}#", g.payload)
        if g.sport not in models or not m:
            continue
        body = m.group(1).decode()
        t, want = report_fields(body)
        want["vz5corlan.checksum.status"] = 1
        check_fields(c, f"report frame {g.number} ({t})", decoded.tree[g.number], want)
        c.true(f"Info of report frame {g.number}: {decoded.info(g.number)}",
               decoded.info(g.number).startswith(f"report {t} slot {want['vz5corlan.card.slot']} "))
        models[g.sport].add(t)
        last[(g.sport, t)] = (g, want)
        moving += " moving" in decoded.info(g.number)
    c.eq("card models reported by A", models[pa], set(MODELS))
    c.eq("card models reported by B", models[pb], {"Vekt_CPU", "Vekt_IOS", "Vekt_NET"})
    c.true("no stepper report says a motor moves", moving > 0)

    # The last reports against the racks and against what the commands did.
    def final(t):
        return last[(pa, t)][1]
    ios, stm, cyl = final("Vekt_IOS"), final("Vekt_STMTR"), final("Vekt_CYMSTR")
    c.eq("A's outputs in the last report and on the rack", ios["vz5corlan.ios.ol8"], rack_state["A outputs"])
    c.eq("A's outputs: channels 3-7 set by the commands", ios["vz5corlan.ios.ol8"], 0xF8)
    c.eq("A's input 0 (the vehicle)", ios["vz5corlan.ios.in0"], 1)
    c.eq("A's output 5 bit", ios["vz5corlan.ios.out5"], 1)
    c.eq("stepper channel 1 count after CTL_CLRCNT", stm["vz5corlan.stmtr.cnt1"], 0)
    c.eq("stepper channel 1 step register (300 steps, two counts each)", stm["vz5corlan.stmtr.ocnt1"], 600)
    c.eq("cylinder 1 status in the last report and on the rack", cyl["vz5corlan.cymstr.workstate1"],
         rack_state["A cylinder 1"])
    c.eq("cylinder 1 after CTL_DG", cyl["vz5corlan.cymstr.state1"], "in-position")
    # Encoder 1 reads its high byte, 0x0F00 and its low byte OR-ed together.
    c.eq("encoder 1", final("Vekt_ABSENC")["vz5corlan.absenc.cnt1"], 0x1F34)
    ana = final("Plov_DPHIO")
    c.eq("analog channel 2 raw", ana["vz5corlan.dphio.cnt2"], 0x1234)
    c.eq("analog channel 2 volts", round(ana["vz5corlan.dphio.a2"], 3), round(-(0x1234 ^ 0x7FFF) * 5.12 / 65535, 3))
    c.eq("A's link byte 7 (corlan-host link 7 3)", final("Vekt_NET")["vz5corlan.net.d7"], 3)
    ios_g = last[(pa, "Vekt_IOS")][0]
    c.eq("Info of A's last I/O report", decoded.info(ios_g.number),
         "report Vekt_IOS slot 2 inputs on: 0 outputs on: 3,4,5,6,7")
    net_g = last[(pa, "Vekt_NET")][0]
    c.eq("Info of A's last network card report", decoded.info(net_g.number), "report Vekt_NET slot 14 links D7=3")
    if a.screenshot:
        out_cmd = find(grams, pc, pa, next(p for sp, dp, p, info, _ in sent if info.startswith("CTL_OUT slot 2 ch 5")))
        first_ios = next(g for g in grams if g.sport == pa and decoded.info(g.number) == decoded.info(ios_g.number))
        render_view(a, cap_path, [f"vz5corlan.ports:{pa},{pb}"], grams, decoded, first_ios.number, out_cmd.number,
                    os.path.abspath(a.screenshot))
    return lua54 is not None


# ---- library --------------------------------------------------------------------

KIND_NAMES = {1: "results", 2: "results (long form)", 3: "results (framed form)", 4: "process data",
              40: "information texts", 80: "standard limits", 99: "test items", 100: "test items with judgement"}


def record_fields(kind, rec):
    if kind in (1, 2, 3):
        rid = rec["id"]
        want = {"vz5dorlix.result.id": rid, "vz5dorlix.result.text": bytes.fromhex(rec["text"]).decode("gb2312"),
                "vz5dorlix.result.judge": rec["judge"],
                "vz5dorlix.result.class": 10 if 7100 <= rid <= 9000 or 9500 <= rid <= 9999 else 1}
        if kind == 3:
            want.update({"vz5dorlix.result.form": rec["form"], "vz5dorlix.result.start": 0xAABB,
                         "vz5dorlix.result.end": 0xFFEE})
        return want
    if kind == 4:
        return {"vz5dorlix.pro.id": rec["id"], "vz5dorlix.pro.points": len(rec["points"]),
                "vz5dorlix.pro.name": rec["name"]}
    if kind == 40:
        return {"vz5dorlix.info.id": rec["id"], "vz5dorlix.info.text": bytes.fromhex(rec["text"]).decode("gb2312")}
    if kind == 80:
        return {"vz5dorlix.std.id": rec["id"], "vz5dorlix.std.first": float(rec["first"]),
                "vz5dorlix.std.second": float(rec["second"])}
    want = {"vz5dorlix.item.id": rec["id"]}
    if kind == 100:
        want.update({"vz5dorlix.item.check": rec["check"], "vz5dorlix.item.judge": rec["judge"]})
    return want


def library(a, c):
    pr, ps, pp = free_ports(3)
    cap_path = os.path.join(a.out, "library.pcap")
    peer = os.path.join(a.bin, "wireshark_netpeer")
    cap = Capture(cap_path, [pr, ps, pp], between=True)
    recv = None
    try:
        recv = Child([peer, "recv", str(pr), "10"])
        if not recv.wait_for("ready", 10):
            raise Failure("the receiving station did not start: " + recv.text)
        s = subprocess.run([peer, "send", str(ps), str(pr), str(pp)], capture_output=True, text=True, timeout=30)
        if s.returncode != 0:
            raise Failure(f"the sending station failed ({s.returncode}): {s.stdout}{s.stderr}")
        recv.proc.wait(20)
        c.eq("the receiving station took every datagram", recv.proc.returncode, 0)
    finally:
        if recv:
            recv.stop()
        grams = cap.stop()
    step(f"capture of {len(grams)} datagrams stopped")
    lines = [json.loads(l) for l in s.stdout.splitlines()]
    sender, blocks = lines[0], lines[1:]
    received = [int(x) for x in re.findall(r"received (-?\d+)", recv.text)]
    # A plain block is no framed block: ReadNetData gives its length, which is the payload's.
    c.eq("what ReadNetData returned", received, [b["payload"] for b in blocks])

    # Framed blocks are found by their marks on any port; the plain block's
    # port is named as a data-channel port.
    log = os.path.join(a.out, "library-tshark.txt")
    open(log, "w").close()
    decoded = Decoded(a.lua, cap_path, [f"vz5dorlix.ports:{pp}"], log)
    save_infos(decoded, grams, os.path.join(a.out, "library-info.txt"))
    step("tshark done")
    lua54 = lua54_infos(a.lua, grams, a.out, "", str(pp))
    sent = [g for g in grams if g.sport in (ps, pp) and g.dport == pr]
    c.eq("datagrams from the sender", len(sent), len(blocks))
    common_checks(c, decoded, grams, lua54, lambda g: "VZ5DORLIX")

    for g, b in zip(sent, blocks):
        tree = decoded.tree[g.number]
        what = f"frame {g.number} (kind {b['kind']})"
        if b.get("plain"):
            c.eq(f"{what}: Info", decoded.info(g.number), f"plain block {b['payload']} B: packet test items \u00d73")
            c.eq(f"{what}: source port", g.sport, pp)
            check_fields(c, what, tree, {"vz5dorlix.packet.kind": 99, "vz5dorlix.packet.count": 3})
            continue
        c.eq(f"{what}: Info", decoded.info(g.number),
             f"framed block {grouped(b['payload'])} B: " +
             (f"packet {KIND_NAMES[b['kind']]} \u00d7{b['count']}" if b["kind"] else "data"))
        c.eq(f"{what}: malformed mark", decoded.malformed(g.number), False)
        check_fields(c, what, tree, {"vz5dorlix.head": "!@#$", "vz5dorlix.length": b["payload"],
                                     "vz5dorlix.sender_ip": sender["sender_ip"], "vz5dorlix.sender_port": ps,
                                     "vz5dorlix.tail": ")(*&"})
        if not b["kind"]:
            c.eq(f"{what}: data", one(tree, "data.data"), ":".join(re.findall("..", b["data"])))
            continue
        check_fields(c, what, tree, {"vz5dorlix.packet.kind": b["kind"], "vz5dorlix.packet.count": b["count"],
                                     "vz5dorlix.packet.length": b["payload"], "vz5dorlix.packet.sync": 0x55AA})
        recs = as_list(one_tree(tree, "vz5dorlix.record_tree"))
        c.eq(f"{what}: records", len(recs), len(b["records"]))
        for i, (node, rec) in enumerate(zip(recs, b["records"])):
            check_fields(c, f"{what} record {i}", node, record_fields(b["kind"], rec))
            if b["kind"] == 4:
                c.eq(f"{what} record {i} points", values(node, "vz5dorlix.pro.point"), rec["points"])
    return lua54 is not None


def one_tree(node, key):
    found = values(node, key)
    return MergedList(found) if len(found) != 1 else found[0]


# ---- malformed ------------------------------------------------------------------

def packet(kind, count, records, length=None):
    body = b"".join(records)
    head = bytearray(21)
    head[0:5] = b"\x55\xaa\x01\x01\x01"
    struct.pack_into("<IHB", head, 8, 21 + len(body) if length is None else length, count, kind)
    return bytes(head) + body


def block(payload, length=None, tail=b")(*&"):
    return (b"!@#$" + struct.pack("<i", len(payload) if length is None else length) +
            b"127.0.0.1".ljust(16, b"\0") + struct.pack("<i", 40001) + payload + tail)


def result_all(rid, text, start=b"\xaa\xbb", end=b"\xff\xee", form=2):
    return start + struct.pack("<iH", form, rid) + text.ljust(100, b"\0") + b"\x01\x00" + b"\0" * 99 + end


CTL = 2017  # the controller port the dissector takes without any preference
OUT = "CMD=CTL_OUT;SlotID=2;ChIdx=1;CTL_OUT=1;"


def case(sport, dport, payload, info, malformed, *experts):
    """A datagram, its Info ("{prev}": the number of the datagram before it; None: not
    checked), whether it is marked malformed, and expert texts it must carry."""
    return (sport, dport, payload, info, malformed, experts)


MALFORMED = [
    # The controller's stream: what is skipped, dropped or broken.
    case(40000, CTL, b"hello world", "garbage 11 B skipped [malformed]", True),
    case(40000, CTL, frame("CMD_CTL", OUT, 4711), "CTL_OUT slot 2 ch 1 := 1 [bad checksum]", False,
         "bad checksum: 4711 written"),
    case(40000, CTL, frame("CMD_CTL", "CMD=CTL_OUT;SlotID=2;ChIdx=1:9;CTL_OUT=1;"),
         "CTL_OUT [ignored: no CTL_OUT] [malformed]", True, "':' inside the body"),
    case(40000, CTL, b"{CMD_CTL:CMD=NUL;}#", "NUL (no operation) [malformed]", True, "no checksum field"),
    case(40000, CTL, b"{CMD_CTL:CMD=NUL;:abc}#", "NUL (no operation) [malformed]", True,
         "checksum is no number"),
    case(40000, CTL, b"#X:CMD=NUL;:" + str(checksum("CMD=NUL;")).encode() + b"}#",
         "NUL (no operation) [malformed]", True, "frame started by '#'"),
    case(40000, CTL, b"{X:CMD=CTL_O\0UT;SlotID=2;", "frame broken by a NUL byte (13 B) | garbage 12 B skipped "
         "[malformed]", True),
    case(40000, CTL, b"{X:CMD=CTL_OUT;" + frame("X", "CMD=NUL;"),
         "frame cut short (15 B) | NUL (no operation) [malformed]", True),
    case(40000, CTL, b"##", "empty frame [malformed]", True),
    case(40000, CTL, b"{X:" + b"A" * 41000 + b":0}#", "over-long frame dropped (41007 B) [malformed]", True),
    # The controller keeps one stream for all senders: a frame begun by one
    # sender is completed by the next datagram, whoever sends it.
    case(40001, CTL, b"{CMD_CTL:CMD=CTL_OU", "frame start held for the next datagram (19 B)", False),
    case(40002, CTL, ("T;SlotID=2;ChIdx=2;CTL_OUT=1;:%d}#" % checksum("CMD=CTL_OUT;SlotID=2;ChIdx=2;CTL_OUT=1;"))
         .encode(), "CTL_OUT slot 2 ch 2 := 1 [reassembled, started in frame {prev}]", False),
    # Commands the controller refuses or adjusts.
    case(40000, CTL, frame("X", "CMD=CTL_FLY;"), "unknown command CTL_FLY [dropped]", False),
    case(40000, CTL, frame("X", "CMD=CTL_OUT;SlotID=2;"), "CTL_OUT [ignored: no ChIdx]", False),
    case(40000, CTL, frame("X", "CMD=CTL_OUT;SlotID=20;ChIdx=1;CTL_OUT=1;"),
         "CTL_OUT slot 20 ch 1 := 1 [ignored: no card index 20]", False),
    case(40000, CTL, frame("X", "cmd=ctl_dg;slotid=4;chidx=1;ctl_dg=-3;"), "CTL_DG slot 4 ch 1 -> position 3",
         False, "the position is the absolute value: 3"),
    case(40000, CTL, frame("X", "CMD=CTL_STEP;SlotID=1;ChIdx=0;CTL_STEP=-500;"),
         "CTL_STEP slot 1 ch 0 steps 500 backward", False),
    case(40000, CTL, frame("X", "CMD=CTL_STEP;SlotID=1;ChIdx=0;CTL_STEP=0;"),
         "CTL_STEP slot 1 ch 0 steps 0 backward", False),
    case(40000, CTL, frame("X", "CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=7;"), "CTL_OUT slot 2 ch 5 := 1", False),
    case(40000, CTL, frame("CMD_NET", "Cmd=CTL_LINK;CTL_OUT=258;ChIdx=300;"),
         "CTL_LINK to 127.0.0.1:2017 D255 := 2", False, "link channel above 255: stored in link byte 255",
         "the link byte keeps the low 8 bits: 2"),
    case(40000, CTL, frame("CMD_NET", "Cmd=CTL_LINK;CTL_OUT=1;ChIdx=-1;"),
         "CTL_LINK to 127.0.0.1:2017 D-1 [ignored: negative link byte]", False),
    case(40000, CTL, frame("X", "Hello=1;"), "frame X without CMD [dropped]", False),
    # Reports with values that are no numbers, keys missing, an unknown model.
    case(CTL, 40000, frame("CMD_HARD", "Type=Vekt_IOS;TypeID=131;SlotID=2;IOL8=abc;IOM8=300;OL8=1;OM8=0;"),
         "report Vekt_IOS slot 2 inputs on: none outputs on: 0 [report problems] [malformed]", True,
         "bad IOL8=abc", "IOM8=300 is no byte", "missing OH8"),
    case(CTL, 40000, frame("CMD_HARD", "Type=Vekt_FOO;TypeID=9;SlotID=4;X=1;"),
         "report Vekt_FOO slot 4 (unknown card model) [report problems]", False, "unknown card model Vekt_FOO"),
    case(CTL, 40000, frame("CMD_HARD", "Type=Plov_DPHIO;TypeID=112;SlotID=6;CNT0=12G4;A0=x;"),
         "report Plov_DPHIO slot 6 volts ? ? ? ? ? ? ? ? [report problems] [malformed]", True, "bad CNT0=12G4"),
    # Framed blocks: cut short, refused by the receiver, packets that do not add up.
    case(40003, 40004, b"!@#$\x05\x00", "framed block cut short (6 B) [malformed]", True),
    case(40003, 40004, block(b"abc", length=-5), "framed block -5 B cut short [malformed]", True),
    case(40003, 40004, block(b"abc", length=3000), "framed block 3,000 B cut short [malformed]", True),
    case(40003, 40004, block(b"ab)(*&cd"),
         "framed block 8 B: data [refused: the payload holds the tail marker ')(*&']", False),
    case(40003, 40004, block(b"abcd", tail=b"XXXX"), "framed block 4 B: data [malformed]", True,
         "ReadNetData refuses this block: no tail marker"),
    case(40003, 40004, block(packet(99, 5, [struct.pack("<H", 200), struct.pack("<H", 201)])),
         "framed block 25 B: packet test items \u00d75 [malformed]", True, "the count announces 5 records"),
    case(40003, 40004, block(packet(7, 1, [b"xx"])), "framed block 23 B: packet of unknown kind 7 [malformed]",
         True),
    case(40003, 40004, block(b"\x55\xaa\x01\x01\x01"), "framed block 5 B: packet cut short [malformed]", True),
    case(40003, 40004, block(packet(3, 1, [result_all(7100, b"ok", end=b"\xff\x00")])),
         "framed block 232 B: packet results (framed form) \u00d71", False, "start or end marks damaged"),
    case(40003, 40004, block(packet(40, 1, [struct.pack("<H", 1) + b"X" * 50])),
         "framed block 73 B: packet information texts \u00d71", False, "text without its NUL terminator"),
    case(40003, 40004, block(packet(4, 1, [struct.pack("<Ii", 3, 1000) + b"\0" * 10020])),
         "framed block 10,049 B: packet process data \u00d71", False, "point count outside 0..500"),
    case(40003, 40004, block(b""), "framed block 0 B: data", False),
    case(40003, 40004, block(packet(99, 1, [struct.pack("<H", 7)])), "framed block 23 B: packet test items \u00d71",
         False, "item identifier outside 200..499"),
    # Last on the controller's port: every byte value, leaving a frame start behind.
    case(40000, CTL, bytes(range(256)), None, True),
]


def random_datagrams(seed, count):
    """Datagrams stitched from the protocols' own pieces at random, the same on every run."""
    rnd = random.Random(seed)
    words = [b"{", b"}", b"#", b":", b";", b"=", b"CMD=", b"CTL_OUT", b"CTL_LINK", b"CTL_STEP", b"CTL_DG",
             b"CTL_CLRCNT", b"SlotID=", b"ChIdx=", b"Type=", b"Vekt_IOS", b"Vekt_STMTR", b"Vekt_NET", b"Plov_DPHIO",
             b"Vekt_CYMSTR", b"Vekt_ABSENC", b"Vekt_ASDA", b"Vekt_CPU", b"CNT0=", b"A0=", b"D5=", b"WORKSTATE1=",
             b"IOL8=", b"-", b"99999999999", b"7FFF", b"1", b"0", b"255", b"\0", b" ", b"\xff", b"CMD_HARD"]
    sizes = {1: 13, 2: 103, 3: 211, 4: 10028, 40: 52, 80: 10, 99: 2, 100: 5, 7: 3}
    grams = []
    for _ in range(count):
        if rnd.random() < 0.6:
            grams.append((40000 + rnd.randint(0, 3), CTL, b"".join(rnd.choice(words) for _ in range(rnd.randint(0, 40)))))
            continue
        pkt = b""
        if rnd.random() < 0.8:
            kind, n = rnd.choice(list(sizes)), rnd.randint(0, 5)
            pkt = packet(kind, n, [rnd.randbytes(sizes[kind]) for _ in range(rnd.randint(0, n))],
                         length=rnd.randint(0, 100))
        blk = block(pkt, length=rnd.choice([len(pkt), len(pkt) + 1, -1, 0, 10 ** 6]), tail=rnd.choice([b")(*&", b""]))
        grams.append((40003, 40004, blk[:rnd.randint(0, len(blk))] if rnd.random() < 0.3 else blk))
    return grams


def malformed(a, c):
    cap_path = os.path.join(a.out, "malformed.pcap")
    # The table, then random datagrams that only must not trip the dissectors.
    write_pcap(cap_path, [m[:3] for m in MALFORMED] + random_datagrams(29, 400))
    grams = read_pcap(cap_path)
    log = os.path.join(a.out, "malformed-tshark.txt")
    open(log, "w").close()
    decoded = Decoded(a.lua, cap_path, [], log)
    save_infos(decoded, grams, os.path.join(a.out, "malformed-info.txt"))
    lua54 = lua54_infos(a.lua, grams, a.out, str(CTL))

    def ours(g):
        # UDP hands an empty payload to no dissector; a framed block is known by its head.
        if not g.payload:
            return None
        if CTL in (g.sport, g.dport):
            return "VZ5CORLAN"
        return "VZ5DORLIX" if g.payload.startswith(b"!@#$") else None

    common_checks(c, decoded, grams, lua54, ours)
    # The tools package installs into the folder this tshark loads Lua plugins from.
    if a.plugin_dir:
        folders = subprocess.run(["tshark", "-G", "folders"], capture_output=True, text=True).stdout
        m = re.search(r"^Global Lua Plugins:\s*(\S+)", folders, re.M)
        c.eq("tshark's global Lua plugin folder", m and m.group(1), "/usr/" + a.plugin_dir)
    for g, (_, _, payload, info, bad, experts) in zip(grams, MALFORMED):
        what = f"frame {g.number} ({payload[:40]!r})"
        if info is not None:
            c.eq(f"Info of {what}", decoded.info(g.number), info.replace("{prev}", str(g.number - 1)))
        c.eq(f"malformed mark of {what}", decoded.malformed(g.number), bad)
        for text in experts:
            c.true(f"{what}: no expert info '{text}' in {decoded.cols[g.number]['messages']!r}",
                   text in decoded.cols[g.number]["messages"])
    return lua54 is not None


# ---- The decoded view as a picture, for the documentation --------------------

VIEW_STYLE = """
body { font: 13px 'DejaVu Sans', sans-serif; margin: 0; background: #fff; }
.title { background: #3c3f41; color: #eee; padding: 6px 10px; }
.filter { padding: 4px 10px; border-bottom: 1px solid #ccc; background: #f3fbf3; font-family: monospace; }
table { border-collapse: collapse; width: 100%; font-family: 'DejaVu Sans Mono', monospace; font-size: 12px; }
th { text-align: left; background: #eee; border-bottom: 1px solid #bbb; padding: 2px 6px; }
td { padding: 1px 6px; white-space: nowrap; }
tr.sel td { background: #3875d7; color: #fff; }
tr.cmd td { background: #e7e6ff; }
h3 { margin: 0; padding: 4px 10px; background: #eee; border-top: 1px solid #bbb; font-size: 12px; }
pre { margin: 0; padding: 4px 10px; font: 12px 'DejaVu Sans Mono', monospace; }
"""


def render_view(a, cap_path, prefs, grams, decoded, report, command, png):
    """The packet list, the details of a report and of a command, as tshark
    shows them, drawn by headless Chromium into png."""
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if not chromium:
        raise Failure("--screenshot needs chromium (scripts/setup.sh installs it)")
    base = ["tshark", "-n", "-X", "lua_script:" + a.lua, "-r", cap_path] + sum((["-o", p] for p in prefs), [])
    times = subprocess.run(base + ["-T", "fields", "-e", "frame.number", "-e", "frame.time_relative"],
                           capture_output=True, text=True).stdout
    t = dict(l.split("\t") for l in times.splitlines())

    def details(n):
        out = subprocess.run(base + ["-Y", f"frame.number == {n}", "-O", "vz5corlan", "-V"], capture_output=True,
                             text=True).stdout
        keep = [l for l in out.splitlines() if l.strip() and not l.startswith(("Ethernet", "Frame "))]
        # The body's items repeat what the decoded fields say: fold them as Wireshark shows a closed subtree.
        shown, skip = [], None
        for l in keep:
            depth = len(l) - len(l.lstrip())
            if skip is not None and depth > skip:
                continue
            skip = None
            shown.append(l)
            if l.lstrip().startswith("Body:"):
                skip = depth
                shown[-1] = l[:depth] + "\u25b8 " + l.lstrip()[:110] + ("\u2026" if len(l.lstrip()) > 110 else "")
        return "\n".join(html_escape(l) for l in shown)

    rows = []
    for g in grams[:max(report, command) + 3]:
        cls = "sel" if g.number == report else ("cmd" if g.number == command else "")
        rows.append(f'<tr class="{cls}"><td>{g.number}</td><td>{float(t[str(g.number)]):.3f}</td>'
                    f"<td>{g.src}:{g.sport}</td><td>{g.dst}:{g.dport}</td>"
                    f"<td>{html_escape(decoded.cols[g.number]['protocol'])}</td><td>{len(g.payload) + 42}</td>"
                    f"<td>{html_escape(decoded.info(g.number))}</td></tr>")
    page = (f"<html><head><meta charset='utf-8'><style>{VIEW_STYLE}</style></head><body>"
            f"<div class='title'>rack.pcap &mdash; tshark -X lua_script:vz5-station.lua</div>"
            f"<div class='filter'>vz5corlan</div><table><tr><th>No.</th><th>Time</th><th>Source</th>"
            f"<th>Destination</th><th>Protocol</th><th>Length</th><th>Info</th></tr>{''.join(rows)}</table>"
            f"<h3>Frame {report}: a status report</h3><pre>{details(report)}</pre>"
            f"<h3>Frame {command}: a command</h3><pre>{details(command)}</pre></body></html>")
    html = os.path.join(a.out, "view.html")
    open(html, "w").write(page)
    profile = tempfile.mkdtemp(prefix="vz5-view.")
    try:
        r = subprocess.run([chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
                            f"--user-data-dir={profile}", "--no-first-run", "--disable-background-networking",
                            "--disable-sync", "--disable-component-update", "--disable-extensions",
                            "--proxy-server=direct://", "--window-size=1300,1700", f"--screenshot={png}",
                            "file://" + html], capture_output=True, text=True, timeout=60)
    finally:
        shutil.rmtree(profile, ignore_errors=True)
    if r.returncode != 0 or not os.path.exists(png):
        raise Failure("chromium made no screenshot: " + r.stderr[-1000:])
    step(f"decoded view drawn into {png}")


def html_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("capture", choices=("rack", "library", "malformed"))
    ap.add_argument("--bin", required=True)
    ap.add_argument("--source", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--screenshot", help="rack: draw the decoded view into this PNG file (docs/wireshark.png)")
    ap.add_argument("--plugin-dir", help="malformed: where the tools package installs the file, below /usr")
    a = ap.parse_args()
    a.bin = os.path.abspath(a.bin)
    a.lua = os.path.join(os.path.abspath(a.source), LUA)
    a.out = os.path.join(os.path.abspath(a.out), a.capture)
    for tool in ("tshark", "dumpcap"):
        if not shutil.which(tool):
            print(f"SKIP: {tool} is not installed (scripts/setup.sh installs it)")
            return SKIP
    os.makedirs(a.out, exist_ok=True)
    c = Checks()
    try:
        with_lua54 = {"rack": rack, "library": library, "malformed": malformed}[a.capture](a, c)
    except Skip as e:
        print("SKIP:", e)
        return SKIP
    except Failure as e:
        print("FAIL:", e)
        return 1
    for f in c.failures:
        print("FAIL:", f)
    if c.failures:
        return 1
    step(f"ok: the {a.capture} capture decoded as sent; Info lines in {a.out}")
    if not with_lua54:
        print("SKIP: lua5.4 is not installed (scripts/setup.sh installs it): the Lua 5.4 run was left out")
        return SKIP
    return 0


if __name__ == "__main__":
    sys.exit(main())
