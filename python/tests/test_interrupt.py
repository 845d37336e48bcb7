"""Long calls stop on Ctrl-C within a second, with KeyboardInterrupt (or what
the SIGINT handler raises), and leave the module as it was; running out of
memory is vantorik.Error with status 1 from every call.
"""
import os
import pathlib
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import vantorik

SOURCE = pathlib.Path(os.environ.get("VANTORIK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
EQL = SOURCE / "examples" / "eql"
RECORD = SOURCE / "examples" / "timeseries" / "NIS090.AT2"


class Interrupt(Exception):
    pass


def long_calls():
    """Calls of some seconds each, of bounded memory."""
    site = vantorik.read_site(EQL)
    curves = (EQL / "curves.csv").read_bytes()
    bottom = site.layers[-1][0]
    motion = vantorik.read_motion(str(RECORD))

    def at(n):
        return vantorik.Site(site.layers, site.spectrum, np.linspace(0, bottom, n))

    return {
        "iterate": lambda: vantorik.iterate(site, curves, tol=1e-300, max_passes=30000),
        "iterate rvt": lambda: vantorik.iterate(site, curves, method="rvt", tol=1e-300, max_passes=2000),
        "rvt": lambda: vantorik.rvt(at(40000)),
        "timeseries": lambda: vantorik.timeseries(at(4000), motion),
        "study": lambda: vantorik.study(site, 2000, method="rvt", threads=1),
        "study on threads": lambda: vantorik.study(site, 2000, method="rvt", threads=2, chunk=2),
    }


@pytest.mark.parametrize("name", list(long_calls()))
def test_ctrl_c_stops_a_long_call_within_a_second(name):
    call = long_calls()[name]
    sent = []

    def send():
        sent.append(time.monotonic())
        os.kill(os.getpid(), signal.SIGINT)

    # The default handler raises KeyboardInterrupt; a handler of the
    # program's own is run and what it raises comes out of the call.
    for handler, expected in ((signal.default_int_handler, KeyboardInterrupt), (None, Interrupt)):
        if handler is None:
            def handler(signum, frame):
                raise Interrupt()
        old = signal.signal(signal.SIGINT, handler)
        timer = threading.Timer(0.3, send)
        try:
            timer.start()
            with pytest.raises(expected):
                call()
            stopped = time.monotonic()
        finally:
            timer.cancel()
            signal.signal(signal.SIGINT, old)
        assert sent and stopped - sent[-1] < 1.0, (name, stopped - sent[-1])
    # Nothing left behind: the next call runs and gives the numbers it gives.
    site = vantorik.read_site(EQL)
    np.testing.assert_array_equal(vantorik.rvt(site).strain, vantorik.rvt(site).strain)


def test_calls_without_a_signal_are_not_stopped():
    site = vantorik.read_site(EQL)
    it = vantorik.iterate(site, (EQL / "curves.csv").read_bytes(), method="rvt", max_passes=2)
    assert len(it.passes) == 2


# Each call asked for more memory than the process may have: status 1. Run
# in a child process whose address space is limited.
MEMORY = textwrap.dedent("""
    import resource, sys
    import numpy as np
    import vantorik
    site = vantorik.read_site(sys.argv[1])
    motion = vantorik.parse_motion(b"1\\n0\\n", "m.txt", dt=1e-7)
    soft, hard = resource.getrlimit(resource.RLIMIT_AS)
    resource.setrlimit(resource.RLIMIT_AS, (2 << 30, hard))
    calls = {
        "analyse": lambda: vantorik.analyse(site, nmode=100_000_000),
        "timeseries": lambda: vantorik.timeseries(site, motion),
        "study": lambda: vantorik._study_rows(site, None, 0, 0, 1 << 31, "analyse", None, False, None, False,
                                               0.0, 0.65, 0.01, 30, 10.0, "vanmarcke", "seed"),
    }
    for name, call in calls.items():
        try:
            call()
            print(name, "no error")
        except vantorik.Error as e:
            print(name, type(e).__name__, e.status, e)
""")


def test_running_out_of_memory_is_status_1():
    r = subprocess.run([sys.executable, "-c", MEMORY, str(EQL)], capture_output=True, text=True, timeout=120)
    assert r.returncode == 0, r.stderr
    lines = r.stdout.splitlines()
    assert [l.split()[0] for l in lines] == ["analyse", "timeseries", "study"]
    for line in lines:
        assert line.split()[1:4] == ["Error", "1", "out"], line
