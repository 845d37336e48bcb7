#!/usr/bin/env python3
"""Times of the calls of bench/calls.py under two builds of the module, side
by side: rounds of one process per build in turn (before, now, before, ...),
each timing `--calls` calls after a first one and giving their median; the
figure of a build is the median over the rounds. Processor time of the
process (the calls run on one thread), so other work on a shared machine
weighs less than on the wall clock; still, compare the two columns, not the
figures of another day.

    python3 bench/sidebyside.py --before /tmp/old/build/python --now build/python [--rounds 7] [case ...]
"""
import argparse
import os
import pathlib
import statistics
import subprocess
import sys

HERE = pathlib.Path(__file__).resolve().parent
ONE = """
import sys, time, statistics
sys.path.insert(0, {here!r})
import calls
call = calls.cases()[{case!r}]
call()
t = []
for _ in range({n}):
    s = time.process_time()
    call()
    t.append(time.process_time() - s)
print(statistics.median(t))
"""


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--before", required=True)
    ap.add_argument("--now", required=True)
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--calls", type=int, default=5)
    ap.add_argument("cases", nargs="*",
                    default=["rvt", "timeseries", "iterate-rvt", "iterate-rvt-soft8", "iterate-timeseries", "study20",
                             "study20-sublayers"])
    a = ap.parse_args()
    for case in a.cases:
        got = {"before": [], "now": []}
        for _ in range(a.rounds):
            for build in ("before", "now"):
                env = dict(os.environ, PYTHONPATH=os.path.abspath(getattr(a, build)), OMP_NUM_THREADS="1")
                code = ONE.format(here=str(HERE), case=case, n=1 if case.startswith("study") else a.calls)
                out = subprocess.run([sys.executable, "-c", code], env=env, capture_output=True, text=True, check=True)
                got[build].append(float(out.stdout.split()[-1]))
        b, n = statistics.median(got["before"]), statistics.median(got["now"])
        print(f"{case:20s} before {1000 * b:9.2f} ms   now {1000 * n:9.2f} ms   now/before {n / b:5.2f}", flush=True)


if __name__ == "__main__":
    main()
