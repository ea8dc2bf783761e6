#!/usr/bin/env python3
"""The page of `corlan-host serve` in a real browser, in one session.

Starts Corlan on the simulated rack with a card of every model (the rack file
given, with names of a few channels added), a stand-in controller that sends two
reports and then falls silent, and corlan-host serve in front of them (with a
third controller where nobody answers) recording every report to a file. Debian's
headless Chromium runs on loopback only, driven over the DevTools protocol (a
websocket, spoken here with the standard library). Checks:

- a plain `chromium --headless --dump-dom` of the page lists every card of the
  rack, and so does the page with its live updates blocked (the first paint);
- no lamp or control moves when a motor starts (positions from the DOM), while
  inputs switch and a controller falls silent at the same time;
- at 360, 800 and 1400 px no control is cut off or outside the window;
- a silent controller is greyed, says when it was last heard and why it may be
  silent, and shows no lamp lit;
- an input switched several times through the rack's control channel lights its
  lamp, and the trend of that input shows a step for every switch at its time,
  within one report period; the CSV download holds the same points;
- the --record file agrees with what the rack did, report by report;
- a click on an output lamp switches the rack's output, a POST without the token
  is refused, the cylinder and motor rows send a position and a step.

Screenshots of each width, of the trend and of the silent controllers are kept.

usage: browser_test.py --bin <build/bin> --rack <rack.ini> --out <folder> [--docs <folder>]
Exit 0 passed, 1 failed, 77 skipped (no chromium).
"""
import argparse
import base64
import json
import os
import re
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.request

SKIP = 77

# Names the test adds to its copy of the rack file, read back by --names.
NAMES = {"2.in0": "vehicle present", "2.in3": "door closed", "2.out4": "green light", "1.M0": "lift motor"}
SCREENSHOTS = {  # artefact -> picture in the docs folder
    "corlan-host-1400.png": "host-tool.png",
    "corlan-host-800.png": "host-tool-800.png",
    "corlan-host-360.png": "host-tool-360.png",
    "corlan-host-trend.png": "host-tool-trend.png",
    "corlan-host-silent.png": "host-tool-silent.png",
}


class Failure(Exception):
    pass


def free_udp_port():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def rack_request(port, text):
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(2)
        s.sendto(text.encode(), ("127.0.0.1", port))
        return s.recv(65536).decode()


def until(cond, seconds, step=0.05):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        value = cond()
        if value:
            return value
        time.sleep(step)
    return cond()


def frame(kind, body):
    return "{%s:%s:%d}#" % (kind, body, -sum(body.encode()) % 65536)


class Output:
    """Collects a child's output lines on a thread."""

    def __init__(self, stream):
        self.text = ""
        self.lock = threading.Lock()
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for line in iter(stream.readline, ""):
            with self.lock:
                self.text += line

    def wait_for(self, pattern, seconds):
        def found():
            with self.lock:
                return re.search(pattern, self.text)
        return until(found, seconds)


class WebSocket:
    """Just enough of a websocket client for the DevTools protocol on loopback."""

    def __init__(self, url):
        m = re.match(r"ws://([^:/]+):(\d+)(/.*)", url)
        self.sock = socket.create_connection((m.group(1), int(m.group(2))), timeout=60)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET {m.group(3)} HTTP/1.1\r\nHost: {m.group(1)}:{m.group(2)}\r\n"
                           "Upgrade: websocket\r\nConnection: Upgrade\r\n"
                           f"Sec-WebSocket-Key: {key}\r\nSec-WebSocket-Version: 13\r\n\r\n").encode())
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = self.sock.recv(1)
            if not chunk:
                raise Failure("websocket handshake: connection closed")
            head += chunk
        if b" 101 " not in head.split(b"\r\n")[0]:
            raise Failure("websocket handshake refused: " + head.decode(errors="replace"))

    def _exact(self, n):
        data = b""
        while len(data) < n:
            chunk = self.sock.recv(n - len(data))
            if not chunk:
                raise Failure("websocket closed")
            data += chunk
        return data

    def send(self, text):
        payload = text.encode()
        mask = os.urandom(4)
        n = len(payload)
        if n < 126:
            head = struct.pack("!BB", 0x81, 0x80 | n)
        elif n < 65536:
            head = struct.pack("!BBH", 0x81, 0x80 | 126, n)
        else:
            head = struct.pack("!BBQ", 0x81, 0x80 | 127, n)
        self.sock.sendall(head + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(payload)))

    def receive(self):
        message = b""
        while True:
            b0, b1 = self._exact(2)
            n = b1 & 0x7F
            if n == 126:
                n = struct.unpack("!H", self._exact(2))[0]
            elif n == 127:
                n = struct.unpack("!Q", self._exact(8))[0]
            payload = self._exact(n)
            opcode = b0 & 0x0F
            if opcode == 8:
                raise Failure("websocket closed by the browser")
            if opcode in (0, 1, 2):
                message += payload
                if b0 & 0x80:
                    return message.decode()


class DevTools:
    """One page of the browser; calls from several threads take turns."""

    def __init__(self, url):
        self.ws = WebSocket(url)
        self.next_id = 0
        self.lock = threading.Lock()

    def call(self, method, **params):
        with self.lock:
            self.next_id += 1
            self.ws.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
            while True:
                reply = json.loads(self.ws.receive())
                if reply.get("id") == self.next_id:
                    if "error" in reply:
                        raise Failure(f"{method}: {reply['error']}")
                    return reply.get("result", {})

    def js(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise Failure(f"script failed: {expression[:200]}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def load(self, url):
        self.call("Page.navigate", url=url)
        if not until(lambda: self.js("document.readyState") == "complete", 30):
            raise Failure("the page did not load")

    def click(self, selector):
        box = self.js(f"""(() => {{ const e = document.querySelector({json.dumps(selector)});
            if (!e) return null; e.scrollIntoView({{block: 'center'}}); const r = e.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2]; }})()""")
        if not box:
            raise Failure(f"nothing to click at {selector}")
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)

    def width(self, px):
        self.call("Emulation.setDeviceMetricsOverride", width=px, height=900, deviceScaleFactor=1, mobile=False)

    def screenshot(self, path, clip=None):
        params = {"format": "png", "captureBeyondViewport": True}
        if clip:
            params["clip"] = dict(clip, scale=1)
        data = self.call("Page.captureScreenshot", **params)["data"]
        with open(path, "wb") as f:
            f.write(base64.b64decode(data))


# Card models of a rack file and the type names their reports carry.
MODELS = {0x81: "Vekt_STMTR", 0x82: "Vekt_CYMSTR", 0x83: "Vekt_IOS", 0x84: "Vekt_ASDA", 0x85: "Vekt_ABSENC",
          0x70: "Plov_DPHIO"}


def rack_cards(rack_file):
    cards = {0: "Vekt_CPU", 14: "Vekt_NET"}
    in_slots = False
    for line in open(rack_file):
        line = line.split(";")[0].strip()
        if line.startswith("["):
            in_slots = line.lower() == "[slots]"
        elif in_slots and "=" in line:
            slot, model = (x.strip() for x in line.split("="))
            cards[int(slot)] = MODELS[int(model, 0)]
    return cards


def chromium_command():
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name) or (f"/usr/bin/{name}" if os.path.exists(f"/usr/bin/{name}") else None)
        if path:
            return path
    return None


# Loopback only: no background traffic of any kind, names other than loopback
# resolve to nothing.
def chromium_args(chromium, profile):
    return [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", f"--user-data-dir={profile}",
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-sync", "--disable-component-update", "--disable-default-apps", "--disable-extensions",
            "--disable-client-side-phishing-detection", "--disable-domain-reliability", "--disable-breakpad",
            "--metrics-recording-only", "--safebrowsing-disable-auto-update", "--no-pings",
            "--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,"
            "AutofillServerCommunication,CertificateTransparencyComponentUpdater",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1", "--proxy-server=direct://"]


# Every control on the page that is shown: cut off by the window or by a box
# that hides its overflow counts as clipped.
GEOMETRY_JS = """(() => {
  const W = document.documentElement.clientWidth;
  const bad = [];
  let count = 0;
  const controls = document.querySelectorAll('button, input, select, a.button, .lamp');
  for (const e of controls) {
    const r = e.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) continue;
    ++count;
    const what = (e.closest('[id]') || {}).id + ' ' + e.tagName.toLowerCase() + '.' + e.className + ' ' +
                 (e.textContent || '').trim().slice(0, 12);
    if (r.left < -0.5 || r.right > W + 0.5) { bad.push(what + ' outside the window'); continue; }
    for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
      const s = getComputedStyle(p);
      if (s.overflowX === 'visible' && s.overflowY === 'visible') continue;
      const q = p.getBoundingClientRect();
      if (r.left < q.left - 0.5 || r.right > q.right + 0.5 || r.top < q.top - 0.5 || r.bottom > q.bottom + 0.5) {
        bad.push(what + ' clipped by ' + p.tagName.toLowerCase() + '.' + p.className);
        break;
      }
    }
  }
  return {W, scroll: document.documentElement.scrollWidth, count, bad};
})()"""

# Document positions of every lamp, value and control of the controllers' rows.
POSITIONS_JS = """(() => {
  const out = {};
  for (const e of document.querySelectorAll('#view .lamp, #view .cell, #view .named, #view .controls button, ' +
                                            '#view .controls select, #view .controls input')) {
    const r = e.getBoundingClientRect();
    const key = e.closest('.card').id + ' ' + (e.dataset.k ? 'cell ' + e.dataset.k :
        e.dataset.group ? e.className.split(' ')[0] + ' ' + e.dataset.group + e.dataset.ch :
        e.tagName + ' ' + e.className.split(' ')[0]);
    out[key] = [Math.round(r.left + scrollX), Math.round(r.top + scrollY), Math.round(r.width), Math.round(r.height)];
  }
  return out;
})()"""

CARDS_JS = """Object.fromEntries([...document.querySelectorAll('#ctl-0 .card')]
              .map(r => [r.querySelector('.slot').textContent, r.dataset.type]))"""


class StandIn:
    """A controller that answers its first datagram with two reports of an I/O
    card with lamps lit, then says nothing more."""

    def __init__(self):
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.stop = threading.Event()
        self.answered = None
        threading.Thread(target=self._run, daemon=True).start()

    def _run(self):
        body = "Type=Vekt_IOS;TypeID=131;SlotID=2;IOL8=5;IOM8=0;OL8=3;OM8=0;OH8=0;"
        while not self.stop.is_set():
            try:
                _, host = self.sock.recvfrom(65536)
            except socket.timeout:
                continue
            except OSError:  # closed at the end
                return
            if self.answered is None:
                for _ in range(2):
                    self.sock.sendto(frame("CMD_HARD", body).encode(), host)
                    time.sleep(0.2)
                self.answered = time.time()

    def close(self):
        self.stop.set()
        self.sock.close()


class Switcher(threading.Thread):
    """Switches input 3 of the I/O card through the rack's control channel, each
    state held until a report has shown it, and notes when each switch was made
    and, once the page is open (dt set), how long its lamp took to follow."""

    def __init__(self, sim, slot, state_of, lamp):
        super().__init__(daemon=True)
        self.sim, self.slot, self.state_of, self.lamp = sim, slot, state_of, lamp
        self.dt = None
        self.switches = []  # (time.time(), register value)
        self.lamp_delays = []
        self.error = None

    def report_time(self):
        return self.state_of(self.slot)["at"]

    def run(self):
        try:
            for value in (8, 0, 8):
                # Right after a report, so that the next one shows the switch.
                seen = self.report_time()
                if not until(lambda: self.report_time() != seen, 15):
                    raise Failure("no report of the I/O card")
                time.sleep(0.2)
                if rack_request(self.sim, f"set {self.slot} 8 {value}") != "ok":
                    raise Failure("the rack refused the input")
                t0 = time.time()
                self.switches.append((t0, value))
                dt = self.dt
                if dt:
                    lit = f"document.querySelector('{self.lamp}').classList.contains('on')"
                    if not until(lambda: dt.js(lit) == bool(value), 15):
                        raise Failure(f"the lamp of input 3 did not follow the switch to {value}")
                    self.lamp_delays.append(time.time() - t0)
                else:
                    seen = self.report_time()
                    until(lambda: self.report_time() != seen, 15)
            # One more report after the last switch.
            seen = self.report_time()
            until(lambda: self.report_time() != seen, 15)
        except Exception as e:  # reported by the main thread
            self.error = e


def steps_of(points):
    """(time, value) of every change in a series of (time, value) points, the first point included."""
    out = []
    for t, v in points:
        if v is None:
            continue
        if not out or out[-1][1] != v:
            out.append((t, v))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--rack", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--docs", help="folder whose host-tool*.png pictures the screenshots replace")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)

    chromium = chromium_command()
    if not chromium:
        print("SKIP: chromium is not installed (scripts/setup.sh installs it)")
        return SKIP

    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="corlan-host-browser.")
    children = []
    stand_in = StandIn()
    started = time.monotonic()

    def start(cmd, env=None, **kw):
        p = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                             start_new_session=True, **kw)
        children.append(p)
        return p, Output(p.stdout)

    try:
        # Corlan on the simulated rack, its programs doing nothing: the page drives it.
        run = os.path.join(work, "run")
        for d in ("home", "plc1"):
            os.makedirs(os.path.join(run, d))
        rack = os.path.join(run, "rack.ini")
        shutil.copy(args.rack, rack)
        with open(rack, "a") as f:
            f.write("\n[names]\n" + "".join(f"{k} = {v}\n" for k, v in NAMES.items()))
        with open(os.path.join(run, "plc1", "RESET.PLC"), "w") as f:
            f.write("; the host drives this station\nEXIT\n")
        port, sim, nobody = free_udp_port(), free_udp_port(), free_udp_port()
        env = {k: v for k, v in os.environ.items() if k not in ("CORLAN_BUS", "CORLAN_SIM_PORT")}
        env.update(CORLAN_RUNDIR=run, CORLAN_PIDFILE=os.path.join(run, "pid"), CORLAN_PORT=str(port),
                   CORLAN_IFACE="lo", CORLAN_HOMEDIR=os.path.join(run, "home"), CORLAN_BUS="sim:" + rack,
                   CORLAN_SIM_PORT=str(sim))
        _, corlan_out = start([os.path.join(args.bin, "Corlan")], env=env, cwd=run)
        if not corlan_out.wait_for(r"UDP Port=", 20):
            raise Failure("Corlan did not start:\n" + corlan_out.text)

        record = os.path.join(work, "record.jsonl")
        _, host_out = start([os.path.join(args.bin, "corlan-host"), "serve", "--listen", "127.0.0.1:0",
                             "--local-port", "0", "--offline", "6", "--names", rack, "--record", record,
                             f"127.0.0.1:{port}", f"127.0.0.1:{stand_in.port}", f"127.0.0.1:{nobody}"])
        m = host_out.wait_for(r"serving (http://127\.0\.0\.1:\d+/)", 20)
        if not m:
            raise Failure("corlan-host serve did not start:\n" + host_out.text)
        page = m.group(1)

        profile = os.path.join(work, "profile")
        browser, browser_out = start(chromium_args(chromium, profile) + [
            "--remote-debugging-port=0", "--remote-debugging-address=127.0.0.1", "--window-size=1400,900",
            "--hide-scrollbars",  # the width set is the width laid out, and the pictures show all of it
            "about:blank"])

        def state():
            return json.load(urllib.request.urlopen(page + "api/state", timeout=10))

        def card_state(slot, ctl=0):
            return next((c for c in state()["controllers"][ctl]["cards"] if c["slot"] == slot), None)

        # The tool has seen every card of the rack before the pages are opened.
        expected = rack_cards(args.rack)
        want = {str(k): v for k, v in expected.items()}
        if not until(lambda: len(state()["controllers"][0]["cards"]) >= len(expected), 30):
            raise Failure("the tool did not see every card: " + json.dumps(state())[:1500])
        ios = next(k for k, v in expected.items() if v == "Vekt_IOS")
        cyl = next(k for k, v in expected.items() if v == "Vekt_CYMSTR")
        stepper = next(k for k, v in expected.items() if v == "Vekt_STMTR")
        if rack_request(sim, f"get {ios} 8") != "0":
            raise Failure("inputs not clear at start")

        # Input 3 switches on its own thread from now on, while the rest goes on.
        lamp_in = f'span.lamp[data-ctl="0"][data-slot="{ios}"][data-group="in"][data-ch="3"]'
        switcher = Switcher(sim, ios, card_state, lamp_in)
        switcher.start()

        # A plain dump of the page, in a browser of its own, meanwhile.
        dump = subprocess.Popen(chromium_args(chromium, os.path.join(work, "dump-profile")) +
                                ["--dump-dom", page], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                text=True, start_new_session=True)
        children.append(dump)

        m = browser_out.wait_for(r"DevTools listening on (ws://127\.0\.0\.1:(\d+)/\S+)", 60)
        if not m:
            raise Failure("chromium did not start:\n" + browser_out.text)
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{m.group(2)}/json/list", timeout=10))
        target = next(t for t in targets if t.get("type") == "page")
        dt = DevTools(target["webSocketDebuggerUrl"])
        dt.call("Page.enable")
        dt.call("Runtime.enable")
        dt.call("Network.enable")
        dt.width(1400)

        # First paint: with the live updates blocked the page still lists every card.
        dt.call("Network.setBlockedURLs", urls=["*/events"])
        dt.load(page)
        shown = dt.js(CARDS_JS)
        link = dt.js("document.getElementById('link').textContent")
        if shown != want or link == "live":
            raise Failure(f"without events the page shows {shown} (link {link}), rack {want}")
        print(f"first paint without events: all {len(want)} cards {sorted(want.items())}")
        for key, name in NAMES.items():
            slot, channel = key.split(".")
            text = f"{channel} {name}" if channel.islower() else name
            if text not in dt.js(f"document.getElementById('card-0-{slot}').innerText"):
                raise Failure(f"the name '{text}' is not shown with slot {slot}")
        print("channel names from the names file shown: " + ", ".join(NAMES))
        dt.call("Network.setBlockedURLs", urls=[])
        dt.load(page)
        if not until(lambda: dt.js("document.getElementById('link').textContent") == "live", 15):
            raise Failure("the live updates did not start")
        switcher.dt = dt
        period = until(lambda: card_state(ios)["period"], 20)
        if not period:
            raise Failure("no report period of the I/O card measured")

        # A click on an output lamp switches the rack's output register.
        if rack_request(sim, f"get {ios} 5") != "0":
            raise Failure("outputs not clear at start")
        lamp_out = f'button.lamp[data-ctl="0"][data-slot="{ios}"][data-group="out"][data-ch="4"]'
        dt.click(lamp_out)
        if not until(lambda: rack_request(sim, f"get {ios} 5") == "16", 10):
            raise Failure("click on output 4: register " + rack_request(sim, f"get {ios} 5"))
        print("click on output 4 set the output register to 16")

        # A POST without the token is refused, from the page's origin and from outside.
        body = json.dumps({"controller": 0, "cmd": "out", "args": [ios, 6, 1]})
        status = dt.js(f"""fetch('/api/command', {{method: 'POST', headers: {{'Content-Type': 'application/json'}},
                           body: {json.dumps(body)}}}).then(r => r.status)""")
        try:
            urllib.request.urlopen(urllib.request.Request(page + "api/command", data=body.encode(),
                                                          headers={"Content-Type": "application/json"}), timeout=10)
            outside = 200
        except urllib.error.HTTPError as e:
            outside = e.code
        time.sleep(0.3)
        register = rack_request(sim, f"get {ios} 5")
        if status != 403 or outside != 403 or register != "16":
            raise Failure(f"POST without token: page {status}, outside {outside}, register {register}")
        print("POST without the token refused (403), register unchanged")

        # Nothing moves when a motor starts: positions before, and once the row says "moving".
        before = dt.js(POSITIONS_JS)
        dt.js(f"document.querySelector('#card-0-{cyl} select.pos').value = 5")
        dt.click(f"#card-0-{cyl} button.dg")
        if not until(lambda: rack_request(sim, f"last {cyl} 6") == str(0x35), 10):
            raise Failure("move to position 5: command byte " + rack_request(sim, f"last {cyl} 6"))
        dt.js(f"document.querySelector('#card-0-{stepper} input.steps').value = 400")
        dt.click(f"#card-0-{stepper} button.step")
        if not until(lambda: rack_request(sim, f"last {stepper} 13") == "3", 10):
            raise Failure("400 steps: step count high byte " + rack_request(sim, f"last {stepper} 13"))
        print("cylinder row moved actuator 0 to position 5, motor row started 400 steps")
        moving = f"#card-0-{stepper} .cell[data-k=\"M0\"]"
        if not until(lambda: dt.js(f"document.querySelector('{moving}').classList.contains('moving')"),
                     2 * period + 5):
            raise Failure("the motor row never showed the motor moving")
        after = dt.js(POSITIONS_JS)
        moved = {k: (before[k], after.get(k)) for k in before if after.get(k) != before[k]}
        if moved or len(before) < 100:
            raise Failure(f"{len(moved)} of {len(before)} lamps, values and controls moved: "
                          f"{list(moved.items())[:8]}")
        print(f"motor moving: all {len(before)} lamps, values and controls of the rows kept their place and size")

        # No control cut off at any width.
        for px in (1400, 800, 360):
            dt.width(px)
            time.sleep(0.3)
            g = dt.js(GEOMETRY_JS)
            if g["bad"] or g["scroll"] > g["W"] or g["count"] < 100:
                raise Failure(f"at {px} px: page {g['scroll']} wide in {g['W']}, {len(g['bad'])} of {g['count']} "
                              f"controls cut off: {g['bad'][:8]}")
            dt.js("window.scrollTo(0, 0)")
            dt.screenshot(os.path.join(args.out, f"corlan-host-{px}.png"))
            print(f"{px} px: all {g['count']} controls within the window and their boxes")
        dt.width(1400)

        # The plain dump lists every card.
        try:
            dom, _ = dump.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("chromium --dump-dom did not finish")
        dumped = dict((s, t) for t, s in re.findall(r'class="card" id="card-0-\d+" data-type="(\w+)" data-slot="(\d+)"',
                                                    dom))
        if dumped != want:
            raise Failure(f"chromium --dump-dom lists {dumped}, rack {want}")
        print(f"chromium --dump-dom lists all {len(want)} cards")

        # The silent controllers: greyed, last heard, why, and no lamp lit.
        if not stand_in.answered:
            raise Failure("the stand-in controller was never asked")
        if not until(lambda: dt.js("document.getElementById('ctl-1').classList.contains('offline')"), 15):
            raise Failure("the controller that fell silent is not shown offline")
        silent = dt.js("""(() => { const s = document.getElementById('ctl-1');
            return {heard: s.querySelector('.heard').textContent, text: s.querySelector('.silence').innerText,
                    shown: getComputedStyle(s.querySelector('.silence')).display,
                    filter: getComputedStyle(s.querySelector('.card')).filter,
                    lit: s.querySelectorAll('.lamp.on').length, lamps: s.querySelectorAll('.lamp').length,
                    enabled: s.querySelectorAll('button.lamp:not([disabled])').length}; })()""")
        heard_clock = time.strftime("%H:%M:%S", time.localtime(stand_in.answered))
        if (not re.match(r"last heard \d\d:\d\d:\d\d \(", silent["heard"]) or silent["shown"] != "block" or
                "grayscale" not in silent["filter"] or silent["lit"] or not silent["lamps"] or silent["enabled"] or
                "peer table is full" not in silent["text"] or "silent since" not in silent["text"]):
            raise Failure(f"the silent controller shows {silent} (last report about {heard_clock})")
        never = dt.js("""(() => { const s = document.getElementById('ctl-2');
            return {heard: s.querySelector('.heard').textContent, text: s.querySelector('.silence').innerText}; })()""")
        if never["heard"] != "last heard never" or "wrong address or port" not in never["text"]:
            raise Failure(f"the controller never heard shows {never}")
        print(f"silent controller greyed, {silent['heard']}, {silent['lamps']} lamps none lit, causes shown")

        # The trend of input 3 and output 4 of the I/O card.
        switcher.join(60)
        if switcher.is_alive() or switcher.error:
            raise Failure(f"switching input 3: {switcher.error or 'did not finish'}")
        late = [d for d in switcher.lamp_delays if d > period + 1.5]
        if late or not switcher.lamp_delays:
            raise Failure(f"input lamp followed after {switcher.lamp_delays} s, report period {period:.2f} s")
        print("input lamp followed each switch after " + ", ".join(f"{d:.2f}" for d in switcher.lamp_delays) +
              f" s (report period {period:.2f} s)")
        dt.js(f"(() => {{ const s = document.getElementById('trend-card'); s.value = '0:{ios}';"
              "s.dispatchEvent(new Event('change')); })()")
        for name in ("in3", "out4"):
            box = f"#trend-series input[value=\"{name}\"]"
            if not until(lambda: dt.js(f"!!document.querySelector('{box}')"), 10):
                raise Failure(f"no series {name} to choose")
            dt.click(box)
        series_js = """(() => { const c = Chart.getChart('trend-chart'); return c ? c.data.datasets.map(d =>
            ({label: d.label, stepped: d.stepped, points: d.data.map(p => [p.x, p.y])})) : null; })()"""
        drawn = until(lambda: (lambda d: d if d and len(d) == 2 else None)(dt.js(series_js)), 10)
        if not drawn:
            raise Failure("the chart shows " + str(dt.js(series_js)))
        by = {d["label"]: d for d in drawn}
        steps = steps_of([(t / 1000, v) for t, v in by["in3"]["points"]])
        expect = [0] + [1 if v else 0 for _, v in switcher.switches]
        if [v for _, v in steps] != expect or by["in3"]["stepped"] != "before":
            raise Failure(f"trend of in3: steps {steps}, drawn as {by['in3']['stepped']}, switches {switcher.switches}")
        for (t, v), (s, _) in zip(steps[1:], switcher.switches):
            if not s <= t <= s + period + 0.5:
                raise Failure(f"step to {v} at {t:.2f}, switch at {s:.2f}: more than a report period "
                              f"({period:.2f} s) apart")
        print("trend of in3 steps " + ", ".join(f"{v} {t - s:.2f} s after its switch"
                                                for (t, v), (s, _) in zip(steps[1:], switcher.switches)))
        if [v for _, v in steps_of([(t, v) for t, v in by["out4"]["points"]])][-1:] != [1]:
            raise Failure(f"trend of out4: {by['out4']['points']}")
        # The CSV download holds the points of the chart.
        href = dt.js("document.getElementById('trend-csv').href")
        csv = urllib.request.urlopen(href, timeout=10).read().decode().splitlines()
        head = csv[0].split(",")
        rows = [dict(zip(head, line.split(","))) for line in csv[1:]]
        drawn_in3 = {round(t): v for t, v in by["in3"]["points"]}
        listed = {int(r["unix_ms"]): int(r["in3"]) for r in rows}
        if head[:2] != ["time", "unix_ms"] or set(head[2:]) != {"in3", "out4"} or \
                {k: v for k, v in listed.items() if k in drawn_in3} != drawn_in3:
            raise Failure(f"CSV {csv[:3]}... does not hold the chart's points {drawn_in3}")
        print(f"CSV download: {len(rows)} rows, the chart's points")
        dt.js("document.getElementById('trend').scrollIntoView()")
        time.sleep(0.3)
        rect = dt.js("(() => { const r = document.getElementById('trend').getBoundingClientRect();"
                     "return {x: r.left + scrollX, y: r.top + scrollY, width: r.width, height: r.height}; })()")
        dt.screenshot(os.path.join(args.out, "corlan-host-trend.png"), rect)

        # The record file, report by report, against what the rack was told.
        lines = [json.loads(line) for line in open(record)]
        ios_lines = [r for r in lines if r["controller"] == f"127.0.0.1:{port}" and r["slot"] == ios]
        register_at = lambda t: ([v for s, v in switcher.switches if s < t] or [0])[-1]
        wrong = [(r["ms"], r["values"]["in3"]) for r in ios_lines
                 if all(abs(r["ms"] / 1000 - s) > 0.3 for s, _ in switcher.switches) and
                 r["values"]["in3"] != (1 if register_at(r["ms"] / 1000) else 0)]
        recorded = [v for _, v in steps_of([(r["ms"], r["values"]["in3"]) for r in ios_lines])]
        chart_times = {round(t) for t, _ in by["in3"]["points"]}
        stand_in_lines = [r for r in lines if r["controller"] == f"127.0.0.1:{stand_in.port}"]
        if wrong or recorded != expect or not chart_times <= {r["ms"] for r in ios_lines} or \
                [r["values"]["in0"] for r in stand_in_lines] != [1, 1] or \
                not all(r["body"].startswith(f"Type=Vekt_IOS;TypeID=131;SlotID={ios};") for r in ios_lines):
            raise Failure(f"record: {len(ios_lines)} reports of the I/O card, in3 steps {recorded} (rack {expect}), "
                          f"disagreeing {wrong}, stand-in {len(stand_in_lines)}")
        print(f"record: {len(lines)} reports; the I/O card's {len(ios_lines)} agree with the rack's input "
              f"at their time, steps {recorded}")

        # What a technician sees of silent controllers, for the docs.
        dt.js("document.getElementById('ctl-1').scrollIntoView()")
        rect = dt.js("""(() => { const a = document.getElementById('ctl-1').getBoundingClientRect();
            const b = document.getElementById('ctl-2').getBoundingClientRect();
            return {x: a.left + scrollX, y: a.top + scrollY, width: a.width, height: b.bottom - a.top}; })()""")
        dt.screenshot(os.path.join(args.out, "corlan-host-silent.png"), rect)
        dt.js("window.scrollTo(0, 0)")
        dt.screenshot(os.path.join(args.out, "corlan-host-1400.png"))
        print(f"screenshots in {args.out}; {time.monotonic() - started:.1f} s in all")
        if args.docs:
            for shot, doc in SCREENSHOTS.items():
                shutil.copy(os.path.join(args.out, shot), os.path.join(args.docs, doc))
            print("copied to " + args.docs)
        return 0
    except Failure as e:
        print("FAIL: " + str(e))
        return 1
    finally:
        stand_in.close()
        for p in reversed(children):
            try:
                os.killpg(p.pid, 15)
                p.wait(timeout=10)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(p.pid, 9)
                except ProcessLookupError:
                    pass
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
