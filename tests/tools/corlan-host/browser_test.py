#!/usr/bin/env python3
"""The page of `corlan-host serve` in a real browser.

Starts Corlan on the simulated rack with a card of every model, corlan-host
serve in front of it, and Debian's headless Chromium on loopback only, which it
drives over the DevTools protocol (a websocket, spoken here with the standard
library). Checks that the page shows every card of the rack, that an input set
through the rack's control channel lights its lamp within a report period, that
a click on an output lamp changes the rack's output register, that a POST
without the token is refused, and that a cylinder row sends a position and a
motor row a step. Saves a screenshot of the page.

usage: browser_test.py --bin <build/bin> --rack <rack.ini> --out <folder> [--docs <png>]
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
        self.sock = socket.create_connection((m.group(1), int(m.group(2))), timeout=30)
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
    def __init__(self, url):
        self.ws = WebSocket(url)
        self.next_id = 0

    def call(self, method, **params):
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
            raise Failure(f"script failed: {expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def click(self, selector):
        box = self.js(f"""(() => {{ const e = document.querySelector({json.dumps(selector)});
            if (!e) return null; e.scrollIntoView({{block: 'center'}}); const r = e.getBoundingClientRect();
            return [r.left + r.width / 2, r.top + r.height / 2]; }})()""")
        if not box:
            raise Failure(f"nothing to click at {selector}")
        for kind in ("mouseMoved", "mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=box[0], y=box[1], button="left", clickCount=1)

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png", captureBeyondViewport=True)["data"]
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True)
    ap.add_argument("--rack", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--docs")
    args = ap.parse_args()
    args.bin = os.path.abspath(args.bin)

    chromium = chromium_command()
    if not chromium:
        print("SKIP: chromium is not installed (scripts/setup.sh installs it)")
        return SKIP

    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="corlan-host-browser.")
    children = []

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
        shutil.copy(args.rack, os.path.join(run, "rack.ini"))
        with open(os.path.join(run, "plc1", "RESET.PLC"), "w") as f:
            f.write("; the host drives this station\nEXIT\n")
        port, sim = free_udp_port(), free_udp_port()
        env = {k: v for k, v in os.environ.items() if k not in ("CORLAN_BUS", "CORLAN_SIM_PORT")}
        env.update(CORLAN_RUNDIR=run, CORLAN_PIDFILE=os.path.join(run, "pid"), CORLAN_PORT=str(port),
                   CORLAN_IFACE="lo", CORLAN_HOMEDIR=os.path.join(run, "home"),
                   CORLAN_BUS="sim:" + os.path.join(run, "rack.ini"), CORLAN_SIM_PORT=str(sim))
        _, corlan_out = start([os.path.join(args.bin, "Corlan")], env=env, cwd=run)
        if not corlan_out.wait_for(r"UDP Port=", 20):
            raise Failure("Corlan did not start:\n" + corlan_out.text)

        _, host_out = start([os.path.join(args.bin, "corlan-host"), "serve", "--listen", "127.0.0.1:0",
                             f"127.0.0.1:{port}"])
        m = host_out.wait_for(r"serving (http://127\.0\.0\.1:\d+/)", 20)
        if not m:
            raise Failure("corlan-host serve did not start:\n" + host_out.text)
        page = m.group(1)

        # Loopback only: no background traffic of any kind, names other than
        # loopback resolve to nothing.
        profile = os.path.join(work, "profile")
        browser, browser_out = start([
            chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--remote-debugging-port=0",
            "--remote-debugging-address=127.0.0.1", f"--user-data-dir={profile}", "--window-size=1400,1000",
            "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
            "--disable-sync", "--disable-component-update", "--disable-default-apps", "--disable-extensions",
            "--disable-client-side-phishing-detection", "--disable-domain-reliability", "--disable-breakpad",
            "--metrics-recording-only", "--safebrowsing-disable-auto-update", "--no-pings",
            "--disable-features=Translate,OptimizationHints,MediaRouter,DialMediaRouteProvider,"
            "AutofillServerCommunication,CertificateTransparencyComponentUpdater",
            "--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1", "--proxy-server=direct://",
            "about:blank"])
        m = browser_out.wait_for(r"DevTools listening on (ws://127\.0\.0\.1:(\d+)/\S+)", 60)
        if not m:
            raise Failure("chromium did not start:\n" + browser_out.text)
        targets = json.load(urllib.request.urlopen(f"http://127.0.0.1:{m.group(2)}/json/list", timeout=10))
        target = next(t for t in targets if t.get("type") == "page")
        dt = DevTools(target["webSocketDebuggerUrl"])
        dt.call("Page.enable")
        dt.call("Runtime.enable")
        dt.call("Page.navigate", url=page)

        # Every card of the rack has its row.
        expected = rack_cards(args.rack)
        shown_js = """Object.fromEntries([...document.querySelectorAll('#ctl-0 tbody tr')]
                      .map(r => [r.querySelector('.slot').textContent, r.dataset.type]))"""
        shown = until(lambda: (lambda s: s if s and len(s) >= len(expected) else None)(dt.js(shown_js)), 30)
        want = {str(k): v for k, v in expected.items()}
        if shown != want:
            raise Failure(f"cards on the page {shown}, rack {want}; page: " +
                          str(dt.js("document.body.innerText"))[:1500])
        print(f"page shows all {len(want)} cards: {sorted(want.items())}")

        # An input set through the rack lights its lamp within one report period of the card.
        state = json.load(urllib.request.urlopen(page + "api/state", timeout=10))
        ios = next(c for c in state["controllers"][0]["cards"] if c["type"] == "Vekt_IOS")
        slot = ios["slot"]
        period = until(lambda: next(c for c in json.load(urllib.request.urlopen(page + "api/state", timeout=10))
                                    ["controllers"][0]["cards"] if c["slot"] == slot)["period"], 20)
        if not period:
            raise Failure("no report period of the I/O card measured")
        lamp_in = f'span.lamp[data-slot="{slot}"][data-group="in"][data-ch="3"]'
        if dt.js(f"document.querySelector('{lamp_in}').classList.contains('on')"):
            raise Failure("input 3 lit before it was set")
        if rack_request(sim, f"set {slot} 8 8") != "ok":
            raise Failure("the rack refused the input")
        t0 = time.monotonic()
        lit = until(lambda: dt.js(f"document.querySelector('{lamp_in}').classList.contains('on')"), period + 5)
        took = time.monotonic() - t0
        if not lit or took > period + 1.5:
            raise Failure(f"input lamp lit={lit} after {took:.2f} s, report period {period:.2f} s")
        print(f"input lamp lit after {took:.2f} s (report period {period:.2f} s)")

        # A click on an output lamp switches the rack's output register.
        if rack_request(sim, f"get {slot} 5") != "0":
            raise Failure("outputs not clear at start")
        dt.click(f'button.lamp[data-slot="{slot}"][data-group="out"][data-ch="4"]')
        if not until(lambda: rack_request(sim, f"get {slot} 5") == "16", 10):
            raise Failure("click on output 4: register " + rack_request(sim, f"get {slot} 5"))
        lamp_out = f'button.lamp[data-slot="{slot}"][data-group="out"][data-ch="4"]'
        if not until(lambda: dt.js(f"document.querySelector('{lamp_out}').classList.contains('on')"), period + 5):
            raise Failure("output lamp did not follow the register")
        print("click on output 4 set the output register to 16")

        # A POST without the token is refused, from the page's origin and from outside.
        body = json.dumps({"controller": 0, "cmd": "out", "args": [slot, 6, 1]})
        status = dt.js(f"""fetch('/api/command', {{method: 'POST', headers: {{'Content-Type': 'application/json'}},
                           body: {json.dumps(body)}}}).then(r => r.status)""")
        try:
            urllib.request.urlopen(urllib.request.Request(page + "api/command", data=body.encode(),
                                                          headers={"Content-Type": "application/json"}), timeout=10)
            outside = 200
        except urllib.error.HTTPError as e:
            outside = e.code
        time.sleep(0.5)
        register = rack_request(sim, f"get {slot} 5")
        if status != 403 or outside != 403 or register != "16":
            raise Failure(f"POST without token: page {status}, outside {outside}, register {register}")
        print("POST without the token refused (403), register unchanged")

        # A cylinder row sends a position, a motor row a step (twice the steps reach the card).
        cyl = next(k for k, v in expected.items() if v == "Vekt_CYMSTR")
        stepper = next(k for k, v in expected.items() if v == "Vekt_STMTR")
        dt.js("document.querySelector('tr[data-type=\"Vekt_CYMSTR\"] select.pos').value = 5")
        dt.click('tr[data-type="Vekt_CYMSTR"] button.dg')
        if not until(lambda: rack_request(sim, f"last {cyl} 6") == str(0x35), 10):
            raise Failure("move to position 5: command byte " + rack_request(sim, f"last {cyl} 6"))
        dt.js("document.querySelector('tr[data-type=\"Vekt_STMTR\"] input.steps').value = 400")
        dt.click('tr[data-type="Vekt_STMTR"] button.step')
        if not until(lambda: rack_request(sim, f"last {stepper} 13") == "3", 10):
            raise Failure("400 steps: step count high byte " + rack_request(sim, f"last {stepper} 13"))
        print("cylinder row moved actuator 0 to position 5, motor row started 400 steps")

        # The page after all that, for the artefact and the docs.
        time.sleep(period + 1)
        shot = os.path.join(args.out, "corlan-host-page.png")
        dt.screenshot(shot)
        print("screenshot: " + shot)
        if args.docs:
            shutil.copy(shot, args.docs)
            print("copied to " + args.docs)
        return 0
    except Failure as e:
        print("FAIL: " + str(e))
        return 1
    finally:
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
