#!/usr/bin/env python3
"""The reference station program end to end, all on loopback.

Starts Corlan on the simulated rack of examples/station-cabinet, the line
server and the station program; plays the vehicle through the rack's control
channel (vehicle in position, the load cell's voltage sample by sample) and
checks:
  - the packets that reached the line server, field by field, read here
    from their bytes (not through dorlix.h or the library);
  - the cabinet's outputs (the PLC clamped and released);
  - the station's lines in the library's log, in order;
  - the photo's BMP against djpeg;
  - the day's ZIP with unzip, entry by entry against the delivered packets.
Then the station's answers to bad input, one case each: a missing identifier
table, a line server that is down, a controller that does not answer.

usage: station_e2e.py --source <tree> --bin <build/bin> [--wine <build-win/bin>]
With --wine the station program (and the dorlix tool that prepares its
environment) are the Windows programs of that folder, run under Wine
(scripts/wine-run.sh, prefix VZ5_WINEPREFIX); Corlan and the line server stay
the Linux programs of --bin.
Exit 0 passed, 1 failed.
"""
import argparse
import os
import queue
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

PLATE = "A12345"
STATION_NAME = "Axle station 3"
VOLTS = [1.000, 1.300, 1.250]  # the load cell, one value a sample: 1 V is 1000 kg
IO_SLOT, ANALOG_SLOT = 1, 2
LIMITS = {5101: (300.0, 2000.0), 5102: (0.0, 2400.0)}


class Failure(Exception):
    pass


def check(cond, what):
    if not cond:
        raise Failure(what)


def free_udp_ports(n):
    socks = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(n)]
    for s in socks:
        s.bind(("127.0.0.1", 0))
    ports = [s.getsockname()[1] for s in socks]
    for s in socks:
        s.close()
    return ports


class Rack:
    """The simulated rack's control channel."""

    def __init__(self, port):
        self.port = port

    def ask(self, request, tries=50):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.settimeout(0.2)
            for _ in range(tries):
                s.sendto(request.encode(), ("127.0.0.1", self.port))
                try:
                    return s.recv(4096).decode().strip()
                except socket.timeout:
                    continue
        raise Failure("the rack does not answer '%s'" % request)

    def set(self, slot, reg, value):
        check(self.ask("set %d %d %d" % (slot, reg, value)) == "ok", "set %d %d %d" % (slot, reg, value))

    def get(self, slot, reg):
        return int(self.ask("get %d %d" % (slot, reg)))

    def volts(self, channel, v):
        raw = 0x7FFF + round(v * 65535 / 5.12)
        self.set(ANALOG_SLOT, 32 + 2 * channel, raw & 0xFF)
        self.set(ANALOG_SLOT, 33 + 2 * channel, raw >> 8)
        return raw


def report_volts(raw):
    """The voltage text the analog card's report gives for a raw reading."""
    s = struct.unpack("<h", struct.pack("<H", raw ^ 0x7FFF))[0]
    v = struct.unpack("<f", struct.pack("<f", -s * 5.12 / 65535.0))[0]
    return "%.3f" % v


def round_half_away(x, decimals=0):
    scale = 10 ** decimals
    return (int(abs(x) * scale + 0.5) / scale) * (1 if x >= 0 else -1)


class Setup:
    """The station PC (native or Wine), the cabinet and the line server's folder."""

    def __init__(self, args):
        self.args = args
        self.tmp = tempfile.mkdtemp(prefix="vz5-station-e2e.")
        self.work = os.path.join(self.tmp, "work")
        self.store = os.path.join(self.tmp, "line")
        os.makedirs(self.work)
        os.makedirs(self.store)
        (self.corlan_port, self.sim_port, self.server_port, self.data_port) = free_udp_ports(4)
        self.env = dict(os.environ, DORLIX_NO_MESSAGE_BOX="1", DORLIX_POWER_DRYRUN="1")
        for v in ("CORLAN_BUS", "CORLAN_SIM_PORT"):
            self.env.pop(v, None)
        wine_run = os.path.join(args.source, "scripts", "wine-run.sh")
        if args.wine:
            self.env.setdefault("VZ5_WINEPREFIX", os.path.join(self.tmp, "prefix"))
            self.station = [wine_run, os.path.join(args.wine, "station.exe")]
            self.tool = [wine_run, os.path.join(args.wine, "dorlix.exe")]
            self.process_name = "station.exe"
        else:
            self.env["DORLIX_ROOT"] = os.path.join(self.tmp, "root")
            self.station = [os.path.join(args.bin, "station")]
            self.tool = [os.path.join(args.bin, "dorlix")]
            self.process_name = "station"

    def dorlix(self, *words):
        r = subprocess.run(self.tool + list(words), env=self.env, cwd=self.work, capture_output=True, timeout=120)
        check(r.returncode == 0, "dorlix %s: %s" % (" ".join(words), r.stderr.decode(errors="replace")))

    def drive_d(self):
        if self.args.wine:
            return os.path.join(self.env["VZ5_WINEPREFIX"], "drive_d")
        return os.path.join(self.env["DORLIX_ROOT"], "d")

    def path_for_station(self, native):
        return "Z:" + native.replace("/", "\\") if self.args.wine else native

    def prepare_station(self):
        self.dorlix("env", "set", "DebugSet", "1,0")
        self.dorlix("env", "set", "StationName", STATION_NAME)
        self.dorlix("env", "set", "ParamIDPath", "D:\\VZ5\\system\\ParamIDX.ini")
        with open(os.path.join(self.args.source, "examples", "station", "ParamIDX.ini")) as f:
            table = f.read()
        table = table.replace("1_0=127.0.0.1,6000", "1_0=127.0.0.1,%d" % self.server_port)
        table = table.replace("1_3=127.0.0.1,2017,6003", "1_3=127.0.0.1,%d,%d" % (self.corlan_port, self.data_port))
        check(str(self.server_port) in table and str(self.data_port) in table, "the example's table changed")
        self.table = os.path.join(self.drive_d(), "VZ5", "system", "ParamIDX.ini")
        os.makedirs(os.path.dirname(self.table), exist_ok=True)
        with open(self.table, "w") as f:
            f.write(table)

    def make_photo(self):
        """A baseline JPEG of 33 x 17 pixels, and djpeg's BMP of it."""
        w, h = 33, 17
        pixels = bytes(v for y in range(h) for x in range(w) for v in (x * 7 % 256, y * 15 % 256, (x * y) % 256))
        ppm = os.path.join(self.tmp, "photo.ppm")
        with open(ppm, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (w, h) + pixels)
        self.photo = os.path.join(self.tmp, "camera", PLATE + ".jpg")
        os.makedirs(os.path.dirname(self.photo))
        subprocess.run(["cjpeg", "-baseline", "-quality", "85", "-outfile", self.photo, ppm], check=True)
        self.judge_bmp = os.path.join(self.tmp, "djpeg.bmp")
        subprocess.run(["djpeg", "-bmp", "-dct", "int", "-nosmooth", "-outfile", self.judge_bmp, self.photo],
                       check=True)

    def cleanup(self):
        if self.args.wine and os.path.isdir(os.path.join(self.drive_d(), "VZ5")):
            shutil.rmtree(os.path.join(self.drive_d(), "VZ5"), ignore_errors=True)
        shutil.rmtree(self.tmp, ignore_errors=True)


class Child:
    """A program of the test, its output collected line by line."""

    def __init__(self, argv, env, cwd, name):
        self.name = name
        self.lines = queue.Queue()
        self.all = []
        self.p = subprocess.Popen(argv, env=env, cwd=cwd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                  start_new_session=True)
        self.err = []
        threading.Thread(target=self._read, args=(self.p.stdout, True), daemon=True).start()
        threading.Thread(target=self._read, args=(self.p.stderr, False), daemon=True).start()

    def _read(self, pipe, out):
        for raw in pipe:
            line = raw.decode(errors="replace").rstrip("\r\n")
            (self.all if out else self.err).append(line)
            if out:
                self.lines.put(line)
        if out:
            self.lines.put(None)  # the end of the output

    def next_line(self, seconds):
        """The next line of standard output; None at its end or after seconds without one."""
        try:
            return self.lines.get(timeout=seconds)
        except queue.Empty:
            return None

    def wait_for(self, prefix, seconds=30):
        """Reads standard output up to a line starting with prefix."""
        deadline = time.time() + seconds
        while time.time() < deadline:
            line = self.next_line(max(0.1, deadline - time.time()))
            if line is None and self.p.poll() is not None:
                break
            if line and line.startswith(prefix):
                return
        raise Failure("%s never said '%s'\n%s" % (self.name, prefix, self.output()))

    def wait(self, seconds):
        try:
            return self.p.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.stop()
            raise Failure("%s did not end within %d s" % (self.name, seconds))

    def stop(self):
        if self.p.poll() is None:
            try:
                os.killpg(self.p.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.p.wait()

    def output(self):
        return "\n".join(["--- %s stdout" % self.name] + self.all + ["--- %s stderr" % self.name] + self.err)


def start_corlan(s, without_slot=None):
    run = tempfile.mkdtemp(prefix="cabinet.", dir=s.tmp)
    shutil.copytree(os.path.join(s.args.source, "examples", "station-cabinet"), run, dirs_exist_ok=True)
    if without_slot:
        rack_file = os.path.join(run, "rack.ini")
        with open(rack_file) as f:
            lines = [ln for ln in f if not ln.startswith("%d =" % without_slot)]
        with open(rack_file, "w") as f:
            f.writelines(lines)
    os.makedirs(os.path.join(run, "home"))
    env = dict(s.env, CORLAN_RUNDIR=run, CORLAN_PIDFILE=os.path.join(run, "pid"), CORLAN_PORT=str(s.corlan_port),
               CORLAN_IFACE="lo", CORLAN_HOMEDIR=os.path.join(run, "home"),
               CORLAN_BUS="sim:" + os.path.join(run, "rack.ini"), CORLAN_SIM_PORT=str(s.sim_port))
    corlan = [os.path.join(s.args.bin, "Corlan")]
    # A pid namespace of its own where the system gives one: its single-instance
    # rule then sees no other controller of the machine.
    if shutil.which("unshare") and subprocess.run(["unshare", "--pid", "--fork", "--mount-proc", "true"],
                                                  capture_output=True).returncode == 0:
        corlan = ["unshare", "--pid", "--fork", "--mount-proc", "--kill-child"] + corlan
    child = Child(corlan, env, run, "Corlan")
    rack = Rack(s.sim_port)
    rack.ask("get 0 1", tries=100)
    return child, rack


def line_server(s, *options):
    """The line server on its port, once it listens."""
    server = Child([os.path.join(s.args.bin, "line-server")] + list(options) + [str(s.server_port), s.store],
                   s.env, s.tmp, "line-server")
    try:
        server.wait_for("line-server: port")
    except Failure:
        server.stop()
        raise
    return server


# ---- The packets, read from their bytes ----
def records(data, size):
    check(data[:2] == b"\x55\xaa", "sync bytes %r" % data[:2])
    check(data[2:6] == b"\x01\x01\x01\x00", "flags %r" % data[2:6])
    length, count, kind = struct.unpack_from("<IHB", data, 8)
    check(length == len(data), "length field %d, %d bytes" % (length, len(data)))
    check(length == 21 + count * size, "%d records of %d bytes in %d" % (count, size, length))
    return kind, [data[21 + i * size:21 + (i + 1) * size] for i in range(count)]


def text(field):
    return field.split(b"\0", 1)[0].decode("gbk")


def check_info(data):
    kind, recs = records(data, 52)
    check(kind == 40, "information kind %d" % kind)
    got = {struct.unpack_from("<H", r)[0]: text(r[2:]) for r in recs}
    check(len(recs) == 4, "%d information records" % len(recs))
    check(got[1073] == PLATE and got[1001] == STATION_NAME and got[1002] == "Line 1", "information %r" % got)
    check(re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", got[1003]), "test time %r" % got[1003])


def check_items(data):
    kind, recs = records(data, 5)
    check(kind == 100 and len(recs) == 1, "items: kind %d, %d records" % (kind, len(recs)))
    check(struct.unpack("<HhB", recs[0]) == (201, len(VOLTS), 1), "item %r" % (struct.unpack("<HhB", recs[0]),))


def check_limits(data):
    kind, recs = records(data, 10)
    check(kind == 80, "limits kind %d" % kind)
    got = {i: (a, b) for i, a, b in (struct.unpack("<Hff", r) for r in recs)}
    check(got == LIMITS, "limits %r" % got)


def check_results(data, mean, peak):
    kind, recs = records(data, 211)
    check(kind == 3 and len(recs) == 2, "results: kind %d, %d records" % (kind, len(recs)))
    for rec, (rid, value) in zip(recs, [(5101, mean), (5102, peak)]):
        form, got_id = struct.unpack_from("<iH", rec, 2)
        low, high = LIMITS[rid]
        verdict = 1 if low <= value <= high else 2
        check(rec[0:2] == b"\xaa\xbb" and rec[209:211] == b"\xff\xee", "marks of result %d" % rid)
        check((form, got_id, text(rec[8:108]), rec[108], rec[109]) == (1, rid, "%.0f" % value, verdict, 0),
              "result %d: form %d, id %d, text %r, judge %d" % (rid, form, got_id, text(rec[8:108]), rec[108]))


def check_curve(data, kilos):
    kind, recs = records(data, 10028)
    check(kind == 4 and len(recs) == 1, "process data: kind %d, %d records" % (kind, len(recs)))
    rid, points = struct.unpack_from("<Ii", recs[0])
    check(rid == 0 and points == len(kilos), "curve id %d with %d points" % (rid, points))
    check(text(recs[0][10008:10028]) == "AXLELOAD", "curve name %r" % text(recs[0][10008:]))
    xs = []
    for i, kg in enumerate(kilos):
        x, y = text(recs[0][8 + 20 * i:28 + 20 * i]).split(",")
        check(y == "%.0f" % kg, "point %d: %s kg, not %.0f" % (i, y, kg))
        xs.append(float(x))
    check(xs == sorted(xs) and xs[-1] < 60, "times %r" % xs)


def check_bmp(mine, judge):
    with open(mine, "rb") as f:
        a = f.read()
    with open(judge, "rb") as f:
        b = f.read()
    check(len(a) == len(b) and a[:54] == b[:54], "BMP: %d bytes, djpeg %d; headers differ" % (len(a), len(b)))
    # The library decodes as djpeg -dct int -nosmooth does, sample for sample.
    worst = max(abs(x - y) for x, y in zip(a[54:], b[54:]))
    check(worst == 0, "BMP differs from djpeg by %d levels" % worst)


def check_zip(archive, delivered):
    r = subprocess.run(["unzip", "-t", "-q", archive], capture_output=True)
    check(r.returncode == 0, "unzip -t: %s" % r.stdout.decode(errors="replace"))
    names = subprocess.run(["unzip", "-Z1", archive], capture_output=True, check=True).stdout.decode().split()
    check(len(names) == len(delivered), "%d entries in the archive: %r" % (len(names), names))
    for name in names:
        m = re.fullmatch(re.escape(PLATE) + r"-\d{6}-(\d+)\.pk", name)
        check(m, "entry name %r" % name)
        entry = subprocess.run(["unzip", "-p", archive, name], capture_output=True, check=True).stdout
        check(entry == delivered[int(m.group(1))], "entry %s differs from the packet the line server got" % name)


def check_log(s, server_port, day):
    log = os.path.join(s.work, "Log", day + ".log")
    check(os.path.isfile(log), "no log file %s" % log)
    with open(log, "rb") as f:
        raw = f.read().decode("gbk")
    lines = raw.split("\r\n")
    check(lines[-1] == "", "the log does not end in CR LF")
    pattern = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} VZ5LOG \(SaveLog, \d+\): \(%s\)->\(Station\)->\(0\): (.*)"
                         % re.escape(s.process_name))
    messages = []
    for line in lines[:-1]:
        m = pattern.fullmatch(line)
        check(m, "log line %r" % line)
        messages.append(m.group(1))
    wanted = [r"start: Line 1 station 3, item 201 Axle load, plate A12345",
              r"line server 127\.0\.0\.1:%d has the vehicle" % server_port,
              r"controller 127\.0\.0\.1:%d answers" % s.corlan_port,
              r"vehicle in position", r"test started"]
    wanted += [r"sample %d: %s V, \d+ kg" % (i + 1, re.escape(v)) for i, v in enumerate(s.texts)]
    wanted += [r"test done", r"5101 Axle load, mean: \d+ kg, pass", r"5102 Axle load, peak: \d+ kg, pass",
               r"photo Photo[\\/]A12345\.bmp", r"packets of the day in Data[\\/]%s\.zip" % day,
               r"delivered 5 packets to the line server"]
    rest = [m for m in messages if m != "vehicle clamped"]
    check(len(rest) == len(wanted), "log messages:\n  " + "\n  ".join(messages))
    for got, want in zip(rest, wanted):
        check(re.fullmatch(want, got), "log message %r, wanted %r" % (got, want))
    clamp = messages.index("vehicle clamped") if "vehicle clamped" in messages else -1
    check(messages.index("test started") < clamp < messages.index("test done"), "no clamp during the test")


# ---- The vehicle test ----
def vehicle_test(s):
    corlan, rack = start_corlan(s)
    server = line_server(s, "--count", "5")
    station = None
    try:
        raws = [rack.volts(0, VOLTS[0])]
        rack.set(IO_SLOT, 8, 1)  # the vehicle drives onto the scale
        station = Child(s.station + ["--address", "127.0.0.1", "--photo", s.path_for_station(s.photo), "--samples",
                                     str(len(VOLTS)), "--wait", "30", "--timeout", "10", PLATE],
                        s.env, s.work, "station")
        seen = 0
        while True:
            line = station.next_line(30)
            if line is None:
                break
            m = re.match(r"station: sample (\d+):", line)
            if m:
                seen = int(m.group(1))
                if seen < len(VOLTS):
                    raws.append(rack.volts(0, VOLTS[seen]))
        check(station.wait(30) == 0, "the station program failed")
        check(server.wait(10) == 0, "the line server failed")
        s.texts = [report_volts(r) for r in raws]
        # The cabinet released the clamp once the station was done; the test lamp is off.
        deadline = time.time() + 5
        while rack.get(IO_SLOT, 5) & 0b110 and time.time() < deadline:
            time.sleep(0.05)
        check(rack.get(IO_SLOT, 5) & 0b110 == 0, "outputs %#x after the test" % rack.get(IO_SLOT, 5))
        rack.set(IO_SLOT, 8, 0)  # and leaves
    except Failure:
        for c in (station, server, corlan):
            if c:
                print(c.output())
        raise
    finally:
        for c in (station, server):
            if c:
                c.stop()
    return corlan


def check_delivery(s):
    kilos = [float(t) * 1000 for t in s.texts]
    mean = round_half_away(struct.unpack("<f", struct.pack("<f", sum(kilos) / len(kilos)))[0])
    peak = max(kilos)
    stored = sorted(os.listdir(s.store))
    check(stored == ["0001-40.pk", "0002-100.pk", "0003-80.pk", "0004-3.pk", "0005-4.pk"], "stored %r" % stored)
    delivered = {}
    for name in stored:
        with open(os.path.join(s.store, name), "rb") as f:
            delivered[int(name[5:-3])] = f.read()
    check_info(delivered[40])
    check_items(delivered[100])
    check_limits(delivered[80])
    check_results(delivered[3], mean, peak)
    check_curve(delivered[4], kilos)
    day = time.strftime("%Y%m%d")
    check_zip(os.path.join(s.work, "Data", day + ".zip"), delivered)
    check_bmp(os.path.join(s.work, "Photo", PLATE + ".bmp"), s.judge_bmp)
    check_log(s, s.server_port, day)


# ---- Bad input ----
def bad_input(s):
    """Each case: what is wrong, the exit code and the message on standard error."""
    moved = s.table + ".away"
    cabinet = {}

    def no_table():
        os.rename(s.table, moved)

    def table_back():
        os.rename(moved, s.table)

    def line_server_up():
        return line_server(s)

    def no_load_cell():
        cabinet["corlan"], cabinet["rack"] = start_corlan(s, without_slot=ANALOG_SLOT)
        cabinet["rack"].set(IO_SLOT, 8, 1)
        return line_server_up()

    def released():
        # The station ended the test: the cabinet let the vehicle go.
        rack = cabinet.pop("rack")
        deadline = time.time() + 5
        while rack.get(IO_SLOT, 5) & 0b110 and time.time() < deadline:
            time.sleep(0.05)
        outputs = rack.get(IO_SLOT, 5)
        cabinet.pop("corlan").stop()
        check(outputs & 0b110 == 0, "no load cell: outputs %#x after the station ended" % outputs)

    # name, before, after, helper program, seconds the station waits for an answer, exit code, message
    cases = [
        ("missing identifier table", no_table, table_back, None, 1, 1,
         r"station: the identifier table D:\\VZ5\\SYSTEM\\PARAMIDX\.INI \(environment item 170 ParamIDPath\) "
         r"cannot be read"),
        ("line server down", None, None, None, 1, 4,
         r"station: the line server 127\.0\.0\.1:%d does not answer \(no acknowledgement within 1 s\)" % s.server_port),
        ("controller silent", None, None, line_server_up, 1, 3,
         r"station: the controller 127\.0\.0\.1:%d does not answer \(no status report within 1 s\)" % s.corlan_port),
        # The first report comes 2.5 s after the controller's start.
        ("no load cell in the rack", None, released, no_load_cell, 4, 3,
         r"station: no load from the controller 127\.0\.0\.1:%d \(reports of an analog card, A0\)" % s.corlan_port),
    ]
    for name, before, after, helper, seconds, code, message in cases:
        if before:
            before()
        server = helper() if helper else None
        started = time.time()
        try:
            r = subprocess.run(s.station + ["--address", "127.0.0.1", "--timeout", str(seconds), PLATE], env=s.env,
                               cwd=s.work, capture_output=True, timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("%s: the station program hangs" % name)
        finally:
            if server:
                server.stop()
            if after:
                after()
        err = r.stderr.decode(errors="replace").replace("\r", "")
        check(r.returncode == code, "%s: exit code %d, not %d\n%s" % (name, r.returncode, code, err))
        check(re.search(message, err), "%s: no message %r in\n%s" % (name, message, err))
        print("ok   %s: exit %d after %.1f s" % (name, code, time.time() - started))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--source", required=True)
    ap.add_argument("--bin", required=True)
    ap.add_argument("--wine")
    args = ap.parse_args()
    s = Setup(args)
    corlan = None
    started = time.time()
    try:
        s.prepare_station()
        s.make_photo()
        corlan = vehicle_test(s)
        print("ok   vehicle test: station, line server and cabinet after %.1f s" % (time.time() - started))
        check_delivery(s)
        print("ok   packets field by field, log lines, BMP against djpeg, ZIP with unzip")
        corlan.stop()
        bad_input(s)
    except Failure as e:
        print("FAIL: %s" % e)
        return 1
    finally:
        if corlan:
            corlan.stop()
        s.cleanup()
    print("passed in %.1f s" % (time.time() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
