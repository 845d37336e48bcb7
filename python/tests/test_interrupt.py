"""Long calls stop on Ctrl-C within a second, with KeyboardInterrupt (or what
the SIGINT handler raises), and leave the module as it was; running out of
memory is vantorik.Error with status 1 from every call.
"""
import functools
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

    # A record of two million samples on a column of two layers: its
    # transforms and sweeps are each a good part of a second.
    column = vantorik.Site([[0, 1.8, 200, 1, 0.05], [10, 2.0, 400, 1, 0.05], [20, 2.1, 800, 1, 0.02]],
                           [[0.1, 5], [1, 5]], [0, 5, 10])
    record = long_record()
    strains = vantorik.log_strains(1e-6, 1e-1, 10)
    column_curves = [np.c_[strains, np.linspace(1, 0.1, 10), np.linspace(0.01, 0.2, 10)]] * 2
    # Five hundred layers of 0.2 m, a curve of the most points each.
    layer = b"".join(b"%g,1.8,150,1,0.03\r\n" % (0.2 * i) for i in range(500)) + b"100,2.1,500,1,0.02\r\n"

    return {
        "iterate": lambda: vantorik.iterate(site, curves, tol=1e-300, max_passes=30000),
        "iterate rvt": lambda: vantorik.iterate(site, curves, method="rvt", tol=1e-300, max_passes=2000),
        "rvt": lambda: vantorik.rvt(at(40000)),
        "timeseries": lambda: vantorik.timeseries(at(20000), motion),
        "study": lambda: vantorik.study(site, 2000, method="rvt", threads=1),
        "study on threads": lambda: vantorik.study(site, 2000, method="rvt", threads=2, chunk=2),
        "timeseries of a long record": lambda: vantorik.timeseries(column, record),
        "iterate on a long record": lambda: vantorik.iterate(column, column_curves, method="timeseries",
                                                             motion=record, tol=1e-300, max_passes=1000),
        "reading a long record": lambda: vantorik.parse_motion(b"0.1\n" * 40_000_000, "long.txt", dt=0.001),
        "curves of many points": lambda: vantorik.curves_files(layer, b"1-500,darendeli,pi=20\n", points=10_000),
    }


@functools.cache
def long_record():
    values = np.random.default_rng(1).standard_normal(2_000_000) * 0.1
    return vantorik.parse_motion("\n".join(map("{:.6f}".format, values)).encode(), "long.txt", dt=0.001)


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


def test_ctrl_c_cancels_a_study_on_a_dask_cluster():
    distributed = pytest.importorskip("distributed")
    site = vantorik.read_site(EQL)

    def tasks(dask_scheduler):
        return len(dask_scheduler.tasks)

    def held(dask_worker):
        return len(dask_worker.state.tasks)

    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        timer = threading.Timer(1.0, os.kill, (os.getpid(), signal.SIGINT))
        timer.start()
        try:
            # Kept, as an interactive session keeps its last traceback: the
            # study's frames, and with them its futures, stay alive.
            with pytest.raises(KeyboardInterrupt) as stopped:
                vantorik.study(site, 20000, method="rvt", client=client, chunk=40)
        finally:
            timer.cancel()
        # A minute of tasks was waiting: none may run on. The chunks that
        # were running end on their own, a few realisations later.
        for _ in range(100):
            if client.run_on_scheduler(tasks) == 0 and not any(client.run(held).values()):
                break
            time.sleep(0.05)
        assert client.run_on_scheduler(tasks) == 0, stopped
        assert not any(client.run(held).values())
        # The next study, of the same site and seed, has the cluster to
        # itself: its numbers those of the threads.
        again = vantorik.study(site, 4, method="rvt", client=client, chunk=2)
        assert again.outcomes == vantorik.study(site, 4, method="rvt", threads=1).outcomes


class FailingClient:
    """A cluster whose gathering fails, as when a worker is lost."""

    def __init__(self):
        self.cancelled = []

    def scatter(self, data, broadcast, hash):
        return "payload"

    def map(self, func, *spans, pure):
        return [f"chunk {first}" for first in spans[1]]

    def nthreads(self):
        return {"worker": 1}

    def gather(self, futures):
        raise RuntimeError("worker lost")

    def cancel(self, futures):
        self.cancelled += futures


def test_a_failed_study_on_a_cluster_cancels_its_tasks():
    client = FailingClient()
    with pytest.raises(RuntimeError, match="worker lost"):
        vantorik.study(vantorik.read_site(EQL), 6, client=client, chunk=2)
    assert client.cancelled == ["payload", "chunk 0", "chunk 2", "chunk 4"]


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
