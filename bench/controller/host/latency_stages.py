#!/usr/bin/env python3
"""Where each host command's time went, from a kernel-stamped trace.

latency_stages.py <sends.txt> <trace.txt> <tasks>

sends.txt: the log of bench_controller_host (send time of each command,
CLOCK_MONOTONIC). trace.txt: `perf script -F tid,cpu,time,event,trace --ns`
of a record on clock CLOCK_MONOTONIC holding the probes of latency.sh in
Corlan (NetFeed entry, NETTASK::AddTask and ::GetTask returns, Task_OUT
entry and return, outportb) and the scheduler's switches and wake-ups of
Corlan's threads.

For each command: the stages from the datagram to the register write, and
for the thread that carried each stage (the receive task, then the PLC task
that took the command) how long it slept in a timed pause (the pass pause,
the bus settle time), how long it was blocked until another thread of
Corlan woke it (a lock), how long it was ready but waited for a processor,
and how long it ran. Prints
percentiles with the sample count, and what held the processor in the
slowest commands.
"""
import bisect
import collections
import math
import re
import sys

LINE = re.compile(r"^\s*(\d+)\s+\[(\d+)\]\s+(\d+)\.(\d+):\s+(\S+):\s*(.*)$")
FIELD = re.compile(r"(\w+)=(\S+)")
SLEEP, READY, RUN, BLOCKED, LATE = 0, 1, 2, 3, 4
PASS_PAUSE, SHORT_PAUSE = 10_000_000, 100_000  # the timed sleeps of this run: G_Delay, and the 100 us pauses


def ns(sec, frac):
    return int(sec) * 1_000_000_000 + int(frac.ljust(9, "0")[:9])


class Threads:
    """Scheduler states of Corlan's threads over time."""

    def __init__(self):
        self.events = collections.defaultdict(list)  # tid -> [(t, new state, what ran before, waker)]
        self.corlan = set()  # tids of Corlan's threads

    def add(self, tid, t, state, before=None, waker=None):
        self.events[tid].append((t, state, before, waker))

    def sort(self):
        for v in self.events.values():
            v.sort(key=lambda e: e[0])

    def split(self, tid, a, b, pass_pause=False):
        """Nanoseconds of [a, b] the thread slept in a timed pause, slept on
        past the end of that pause (its timer came late), slept until another
        thread of Corlan woke it (a lock), was ready but waited for a
        processor, and ran; and the programs that ran before each wait of
        over 0.5 ms for a processor ended."""
        ev = self.events.get(tid, [])
        i = bisect.bisect_right(ev, a, key=lambda e: e[0])
        state, since = (ev[i - 1][1], ev[i - 1][0]) if i else (RUN, a)
        spent, t, holders = [0] * 5, a, []
        for j in range(i, len(ev)):
            e_t, e_state, before, waker = ev[j]
            if e_t > b:
                break
            if waker is not None and state != SLEEP:
                continue  # woken while still running or already ready
            if state == SLEEP:
                self._sleep(spent, since, t, e_t, waker, pass_pause)
            else:
                spent[state] += e_t - t
            if state == READY and e_state == RUN and e_t - since > 500_000 and before:
                holders.append(before)
            if e_state != state:
                since = e_t
            t, state = e_t, e_state
        if state == SLEEP:
            spent[SLEEP] += b - t
        else:
            spent[state] += b - t
        return spent, holders

    def _sleep(self, spent, since, t, end, waker, pass_pause):
        """Books the part [t, end] of a sleep that began at since."""
        if waker in self.corlan:
            spent[BLOCKED] += end - t
            return
        # A timer's sleep: the pass pause (where the stage may hold one) or a
        # 100 us pause; what it lasted beyond that, the timer came late.
        nominal = PASS_PAUSE if pass_pause and end - since >= PASS_PAUSE / 2 else SHORT_PAUSE
        due = max(t, min(end, since + nominal))
        spent[SLEEP] += due - t
        spent[LATE] += end - due


def load_trace(path):
    probes = collections.defaultdict(list)  # name -> [(t, tid, fields)]
    threads = Threads()
    with open(path, errors="replace") as f:
        for line in f:
            m = LINE.match(line)
            if not m:
                continue
            tid, t = int(m.group(1)), ns(m.group(3), m.group(4))
            event = m.group(5).split(":")[-1]
            if event == "sched_switch":
                before_text, after_text = m.group(6).split("==>")
                before, after = dict(FIELD.findall(before_text)), dict(FIELD.findall(after_text))
                if before.get("prev_comm") == "Corlan":
                    state = READY if before.get("prev_state", "").startswith("R") else SLEEP
                    threads.add(int(before["prev_pid"]), t, state)
                    threads.corlan.add(int(before["prev_pid"]))
                if after.get("next_comm") == "Corlan":
                    threads.add(int(after["next_pid"]), t, RUN, before.get("prev_comm", "?"))
            elif event == "sched_wakeup":
                threads.add(int(dict(FIELD.findall(m.group(6)))["pid"]), t, READY, waker=tid)
            else:
                probes[event].append((t, tid, dict(FIELD.findall(m.group(6)))))
    for v in probes.values():
        v.sort(key=lambda e: e[0])
    threads.sort()
    return probes, threads


def first_after(events, t, pred=lambda e: True, tid=None):
    for j in range(bisect.bisect_left(events, t, key=lambda e: e[0]), len(events)):
        e = events[j]
        if (tid is None or e[1] == tid) and pred(e):
            return e
    return None


def retval(e):
    return int(e[2].get("arg1", "0"), 0)


def pct(values, q):
    s = sorted(values)
    return s[max(0, math.ceil(q * len(s)) - 1)]


STAGES = [
    "datagram -> receive task has it (NetFeed)",
    "receive task -> queued (AddTask)",
    "queued -> taken by a PLC task (GetTask)",
    "taken -> handler (Task_OUT)",
    "handler -> register written (bus)",
]


def main():
    sends_path, trace_path, tasks = sys.argv[1], sys.argv[2], int(sys.argv[3])
    sends = [int(l.split()[2]) for l in open(sends_path) if l.strip() and int(l.split()[0]) == tasks]
    probes, threads = load_trace(trace_path)
    feed, added, got = probes["netfeed"], probes["addtask__return"], probes["gettask__return"]
    out_in, out_ret, bus = probes["taskout"], probes["taskout__return"], probes["outportb"]

    commands = []  # (total, stage times, [slept, waited, ran] per stage, holders)
    untraced = 0
    for i, s in enumerate(sends):
        limit = sends[i + 1] if i + 1 < len(sends) else float("inf")
        e1 = first_after(feed, s)
        e2 = e1 and first_after(added, e1[0], lambda e: retval(e) == 1)
        e3 = e2 and first_after(got, e2[0], lambda e: retval(e) == 3)
        e4 = e3 and first_after(out_in, e3[0], tid=e3[1])
        e6 = e4 and first_after(out_ret, e4[0], tid=e3[1])
        if not e6 or e6[0] > limit:
            untraced += 1
            continue
        plc = e3[1]
        writes = []
        for j in range(bisect.bisect_left(bus, e4[0], key=lambda e: e[0]), len(bus)):
            if bus[j][0] > e6[0]:
                break
            if bus[j][1] == plc:
                writes.append(bus[j])
        t5 = writes[-1][0] if writes else e6[0]
        marks = [s, e1[0], e2[0], e3[0], e4[0], t5]
        carriers = [e1[1], e1[1], plc, plc, plc]
        times, splits, holders = [], [], []
        for k in range(5):
            spent, held = threads.split(carriers[k], marks[k], marks[k + 1], pass_pause=k == 2)
            times.append(marks[k + 1] - marks[k])
            splits.append(spent)
            holders += held
        commands.append((t5 - s, times, splits, holders))

    n = len(commands)
    print(f"{tasks} PLC task(s): {len(sends)} commands sent, {n} traced from the datagram to the register"
          + (f", {untraced} not traced whole" if untraced else ""))
    if not n:
        return 1
    rows = collections.OrderedDict()
    for k, name in enumerate(STAGES):
        rows[name] = [c[1][k] for c in commands]
    rows["TOTAL datagram -> output register"] = [c[0] for c in commands]
    rows["  of which ready, waiting for a processor"] = [sum(sp[READY] for sp in c[2]) for c in commands]
    rows["  of which a pause's timer came late"] = [sum(sp[LATE] for sp in c[2]) for c in commands]
    rows["  of which blocked by another thread of Corlan"] = [sum(sp[BLOCKED] for sp in c[2]) for c in commands]
    rows["  TOTAL less these three"] = [c[0] - sum(sp[READY] + sp[LATE] + sp[BLOCKED] for sp in c[2]) for c in commands]
    print(f"  {'stage (ms)':48} {'median':>8} {'p90':>8} {'p99':>8} {'p99.9':>8} {'max':>8}   of {n} commands")
    for name, v in rows.items():
        v = [x / 1e6 for x in v]
        print(f"  {name:48} {pct(v, .5):8.3f} {pct(v, .9):8.3f} {pct(v, .99):8.3f} {pct(v, .999):8.3f} {max(v):8.3f}")

    commands.sort(key=lambda c: c[0], reverse=True)
    slow = commands[: max(1, math.ceil(n / 100))]
    print(f"  the slowest 1 % ({len(slow)} commands, {slow[-1][0] / 1e6:.3f} ms and more), mean ms of each stage:")
    print(f"    {'':46} {'paused':>8} {'late':>8} {'blocked':>8} {'ready':>8} {'ran':>8}")
    for k, name in enumerate(STAGES):
        mean = [sum(c[2][k][x] for c in slow) / len(slow) / 1e6 for x in (SLEEP, LATE, BLOCKED, READY, RUN)]
        print(f"    {name:46} " + " ".join(f"{m:8.3f}" for m in mean))
    held = collections.Counter(h for c in slow for h in c[3])
    if held:
        print("    ran while a thread of Corlan waited over 0.5 ms for a processor: "
              + ", ".join(f"{name} {count}x" for name, count in held.most_common(6)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
