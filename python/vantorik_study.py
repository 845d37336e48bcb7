"""Studies of a randomised site: the method run on every realisation, on the
threads of this machine or on a Dask cluster, and the statistics of the
results. vantorik.study() is the entry point; the numbers of each
realisation come from the library, which depends on the seed and the
realisation's index alone, so any split of the work gives the same study."""
import dataclasses
import numbers
import os
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import numpy as np

import vantorik


@dataclasses.dataclass
class Study:
    """What vantorik.study() finds.

    depth, period: where the profiles and spectra are given.
    median_*, lnstd_*: the median and the standard deviation of the natural
    logarithm over the realisations that ran (failed ones are left out, and
    counted), for acceleration, strain, stress (per depth) and surface,
    ratio (per period; empty for the pull-back methods). A depth below the
    base of a realisation has no value in it. Realisations that did not
    converge are left out of them too, unless keep_unconverged was given.
    values: each quantity as a (rows, points) array, NaN where none; a row
    per realisation, or per record and realisation (record-major).
    outcomes: one dict per row: index (the row), realisation, record (its
    place in motions, or None), status (0 ran), converged, passes, message,
    base_depth, layers.
    failed, not_converged: the rows that did not run or did not converge.
    warnings: each warning of the rows with its numbers left out, and how
    many rows gave it. seconds: the time the study took.
    """
    depth: np.ndarray
    period: np.ndarray
    median_acceleration: np.ndarray
    lnstd_acceleration: np.ndarray
    median_strain: np.ndarray
    lnstd_strain: np.ndarray
    median_stress: np.ndarray
    lnstd_stress: np.ndarray
    median_surface: np.ndarray
    lnstd_surface: np.ndarray
    median_ratio: np.ndarray
    lnstd_ratio: np.ndarray
    values: dict
    outcomes: list
    failed: list
    not_converged: list
    seconds: float
    warnings: dict = dataclasses.field(default_factory=dict)

    def __repr__(self):
        return (f"<vantorik Study: {len(self.outcomes)} realisations, {len(self.failed)} failed, "
                f"{len(self.not_converged)} not converged, {self.seconds:.2f} s>")


def _site_payload(site):
    """A site as plain arrays: what a process of a cluster can be sent."""
    return dict(layers=np.asarray(site.layers), spectrum=np.asarray(site.spectrum),
                depths=np.asarray(site.depths), scale=site.scale, input_row=site.input_row)


def _chunk(payload, first, count, motion=None, site=None):
    """Realisations first .. first+count-1 (a task of a thread or a worker),
    under one record of the study's motions when it has them; on the site
    given (a thread's), or made from the payload (a worker's)."""
    p = payload
    site = vantorik.Site(**p["site"]) if site is None else site
    return vantorik._study_rows(site, p["curves"], p["seed"], first, count, p["method"], p["velocity"],
                                p["layering"], p["base"], p["curve_variation"], p["sublayer"], p["ratio"], p["tol"],
                                p["max_passes"], p["duration"], p["peak_factor"], p["modulus"], motion)


def _bar(done, total):
    """A progress bar on standard error, for a study run at a terminal."""
    width = 30
    filled = width * done // max(total, 1)
    sys.stderr.write(f"\r[{'#' * filled}{'.' * (width - filled)}] {done}/{total}")
    if done == total:
        sys.stderr.write("\n")
    sys.stderr.flush()


def _summary(parts):
    """Each warning with its numbers left out, and how many rows gave it:
    the chunks' counts (the library leaves the numbers out) added up."""
    seen = {}
    for part in parts:
        for w, n in part["warnings"].items():
            seen[w] = seen.get(w, 0) + n
    return seen


def _stats(a):
    """Median and log standard deviation over the rows, per column, of the
    positive finite values; NaN where there are none. The median is
    numpy's nanmedian (the middle value, or the mean of the middle two),
    from a partition of the columns."""
    with np.errstate(divide="ignore", invalid="ignore"):
        la = np.where(np.isfinite(a) & (a > 0), np.log(a), np.nan)
        have = np.isfinite(la).sum(axis=0)
        med = np.full(a.shape[1], np.nan)
        std = np.full(a.shape[1], np.nan)
        cols = have > 0
        if cols.any():
            # The columns of as many values together, each partitioned about
            # its middle two (NaN goes last, after the values).
            for n in np.unique(have[cols]):
                group = np.flatnonzero(have == n)
                lo, hi = (n - 1) // 2, n // 2
                part = np.partition(la[:, group], [lo, hi] if hi != lo else [lo], axis=0)
                med[group] = np.exp(part[lo] if n % 2 == 1 else (part[lo] + part[hi]) / 2.0)
            std[cols] = np.nanstd(la[:, cols], axis=0, ddof=1) if la.shape[0] > 1 else 0.0
    return med, std


class _Gathered:
    """The chunks' columns put together in their order as they come (on
    threads, while the later chunks run): the study's matrices of every
    quantity, NaN in the rows of another width, and the outcomes."""

    def __init__(self, rows, depths):
        self.rows, self.depths, self.at = rows, depths, 0
        self.values = {key: np.full((rows, depths), np.nan) for key in ("acceleration", "strain", "stress")}
        self.period = None
        self.columns = {key: [] for key in ("status", "converged", "passes", "base_depth", "layers")}
        self.messages, self.warnings = [], []

    def take(self, part):
        n, at = len(part["status"]), self.at
        for key in ("acceleration", "strain", "stress"):
            if part[key].shape[1] == self.depths:
                self.values[key][at:at + n] = part[key]
        # The spectra's periods are the first chunk's that has them.
        if self.period is None and len(part["period"]):
            self.period = np.asarray(part["period"])
            for key in ("surface", "ratio"):
                self.values[key] = np.full((self.rows, self.period.size), np.nan)
        if self.period is not None:
            for key in ("surface", "ratio"):
                if part[key].shape[1] == self.period.size:
                    self.values[key][at:at + n] = part[key]
        for key, kept in self.columns.items():
            kept.append(part[key])
        self.messages += part["message"]
        self.warnings.append({"warnings": part["warnings"]})
        self.at += n
        return n


def _spans(realisations, workers, chunk):
    """The chunks (first, count): of `chunk` realisations each when given;
    else shrinking, each about a quarter of what is left for every thread
    (50 at most, 1 at least), so that the last ones, taken while the others
    finish, are short."""
    spans, first = [], 0
    while first < realisations:
        left = realisations - first
        n = min(left, chunk if chunk is not None else max(1, min(50, left // (4 * workers))))
        spans.append((first, n))
        first += n
    return spans


def _count(value, name, none=None):
    """A count of 1 or more: an int (numpy's too), not a bool, a float or a
    str, since 1.9 realisations or "3" are a slip, not a number of them."""
    if value is None and none is not None:
        return None
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{name} must be an integer of 1 or more{none or ''}, not {type(value).__name__} {value!r}")
    if value < 1:
        raise ValueError(f"{name} must be an integer of 1 or more{none or ''}, not {value!r}")
    return int(value)


def _cancelled(futures, client):
    """The study's tasks dropped from the cluster: those waiting never start,
    and a result still to come is thrown away. Without this an interrupted
    or failed study would keep the cluster busy with the rest."""
    try:
        client.cancel(futures)
    except Exception:  # the cluster gone: nothing left to cancel
        pass


def _alternatives(names):
    """'a', 'b' and 'c'."""
    quoted = [repr(n) for n in names]
    return quoted[0] if len(quoted) == 1 else ", ".join(quoted[:-1]) + " and " + quoted[-1]


def study(site, realisations, method=vantorik._default_study_method(), curves=None, seed=0, velocity=None,
          layering=False, base=None, curve_variation=False, sublayer=0.0, client=None, threads=None, chunk=None,
          ratio=None, tol=None, max_passes=None, duration=None, peak_factor=None, modulus=None, motions=None,
          keep_unconverged=False, progress=None):
    # Every argument is checked here, before any realisation runs, and named
    # when refused; a task then meets none of these faults.
    if not isinstance(site, vantorik.Site):
        raise TypeError(f"site must be a vantorik.Site, not {type(site).__name__}")
    realisations = _count(realisations, "realisations")
    chunk = _count(chunk, "chunk", none=" (None: shrinking to the end)")
    # None is every core, the one way to say it: 0 is refused.
    threads = _count(threads, "threads", none=" (None: every core)")
    if client is not None and not all(hasattr(client, a) for a in ("scatter", "map", "gather", "cancel")):
        raise TypeError(f"client must be None or a dask distributed.Client, not {type(client).__name__}")
    methods = vantorik._study_methods()
    if not isinstance(method, str):
        raise TypeError(f"method must be a str ({', '.join(map(repr, methods))}), not {type(method).__name__}")
    if method not in methods:
        raise ValueError(f"method must be one of {', '.join(map(repr, methods))}, not {method!r}")
    # As vantorik.iterate and the programs: an option no step of the method
    # takes is refused, never left unused.
    if not methods[method]["random_vibration"] and (duration, peak_factor, modulus) != (None, None, None):
        raise ValueError("duration, peak_factor and modulus go with the methods "
                         + _alternatives([m for m, d in methods.items() if d["random_vibration"]]))
    if not methods[method]["iterated"] and (ratio, tol, max_passes) != (None, None, None):
        raise ValueError("ratio, tol and max_passes go with the methods "
                         + _alternatives([m for m, d in methods.items() if d["iterated"]]))
    # A method of a record runs every realisation under every record.
    if methods[method]["record"] != (motions is not None):
        raise ValueError(f"method {method!r} " + ("needs motions: a list of vantorik.Motion" if motions is None
                                                  else "takes no motions"))
    motions = None if motions is None else list(motions)
    if motions is not None and (not motions or not all(isinstance(m, vantorik.Motion) for m in motions)):
        raise ValueError("motions must be a list of vantorik.Motion, one at least")
    if motions is not None and client is not None:
        raise ValueError("a study of records runs on the threads of this machine, not on a cluster")
    options = dict(ratio=0.65 if ratio is None else ratio, tol=0.01 if tol is None else tol,
                   max_passes=30 if max_passes is None else max_passes,
                   duration=10.0 if duration is None else duration,
                   peak_factor="vanmarcke" if peak_factor is None else peak_factor,
                   modulus="seed" if modulus is None else modulus)
    # No realisation: the module's checks of every other argument, those of
    # the iteration and the random vibration in the library's words.
    vantorik._study_rows(site, curves, seed, 0, 0, method, velocity, layering, base, curve_variation, sublayer,
                         options["ratio"], options["tol"], options["max_passes"], options["duration"],
                         options["peak_factor"], options["modulus"], None if motions is None else motions[0])
    # And realisation 0 made, for what only a realisation tells (an input at
    # an inner row with a varied layering).
    vantorik.realise(site, curves, seed, 0, velocity, layering, base, curve_variation, sublayer)
    if curves is not None and not isinstance(curves, (bytes, bytearray, memoryview, dict)):
        curves = [None if c is None else np.asarray(c, dtype=float) for c in curves]
    payload = dict(site=_site_payload(site), curves=curves, seed=int(seed), method=method,
                   velocity=velocity, layering=layering, base=base, curve_variation=curve_variation,
                   sublayer=float(sublayer), **options)

    workers = (sum(client.nthreads().values()) if client is not None else threads or os.cpu_count()) or 1
    records = [None] if motions is None else list(range(len(motions)))
    # Records run one after another, each in chunks shrinking to its end.
    spans = [(first, n, r) for r in records for first, n in _spans(realisations, workers, chunk)]
    total = len(records) * realisations
    # Progress: the caller's progress(done, total), or a bar at a terminal.
    if progress is None and sys.stderr.isatty():
        progress = _bar
    start = time.perf_counter()
    depth = np.asarray(site.depths, dtype=float)
    gathered = _Gathered(total, depth.size)
    if client is not None:
        futures = []
        try:
            # A key of its own: a study of the same payload just cancelled
            # would otherwise share its key, and the cancellation with it.
            futures.append(client.scatter(payload, broadcast=True, hash=False))
            futures += client.map(_chunk, [futures[0]] * len(spans), [f for f, _, _ in spans], [n for _, n, _ in spans],
                                  pure=False)
            for part in client.gather(futures[1:]):
                gathered.take(part)
        except BaseException:
            # Ctrl-C or a task's error: the rest of the study would run on.
            _cancelled(futures, client)
            raise
    else:
        def task(span):
            first, count, r = span
            return _chunk(payload, first, count, None if r is None else motions[r], site)

        def told(done):
            if progress is not None:
                progress(done, total)

        if workers == 1:
            done = 0
            for span in spans:
                done += gathered.take(task(span))
                told(done)
        else:
            with ThreadPoolExecutor(max_workers=workers) as pool:
                try:
                    # Waited for in order: the progress counts the tasks done
                    # before the next one in line.
                    futures = [pool.submit(task, span) for span in spans]
                    done = 0
                    for f in futures:
                        done += gathered.take(f.result())
                        told(done)
                except BaseException:
                    # Ctrl-C reaches the main thread only: the chunks not
                    # begun are dropped, and those running stop at once.
                    pool.shutdown(wait=False, cancel_futures=True)
                    vantorik._interrupt_calls()
                    raise
    done = gathered.at
    seconds = time.perf_counter() - start
    if client is not None and progress is not None:
        progress(done, total)

    period = np.zeros(0) if gathered.period is None else gathered.period
    if gathered.period is None:
        for key in ("surface", "ratio"):
            gathered.values[key] = np.full((done, 0), np.nan)
    column = {key: np.concatenate(kept) for key, kept in gathered.columns.items()}
    messages = gathered.messages
    # The rows that ran (and converged, unless asked otherwise) give values.
    kept = (column["status"] == 0) & (column["converged"] | bool(keep_unconverged))
    values = gathered.values
    for a in values.values():
        a[~kept] = np.nan
    # The statistics of each column are its own: on threads where there are
    # several, some columns of a quantity a task (numpy's work on large
    # arrays runs without the interpreter lock), what the study spends after
    # its last realisation shared out.
    if workers > 1 and client is None:
        pieces = [(key, cols) for key, a in values.items()
                  for cols in np.array_split(np.arange(a.shape[1]), max(1, a.shape[1] // 50))]
        with ThreadPoolExecutor(max_workers=min(workers, len(pieces))) as pool:
            done_stats = list(pool.map(lambda piece: _stats(values[piece[0]][:, piece[1]]), pieces))
        stats = {}
        for key in values:
            got = [r for (k, _), r in zip(pieces, done_stats) if k == key]
            stats[key] = (np.concatenate([m for m, _ in got]), np.concatenate([d for _, d in got]))
    else:
        stats = {key: _stats(values[key]) for key in values}
    # The outcomes are built from whole columns at once: a study of many
    # realisations spends more on its rows' Python objects than on its
    # statistics, and nothing runs beside this on the other threads.
    index = range(done)
    realisation = (np.arange(done) % realisations).tolist()
    record = [None] * done if motions is None else (np.arange(done) // realisations).tolist()
    outcomes = [{"index": i, "realisation": n, "record": r, "status": st, "converged": c, "passes": p,
                 "message": m, "base_depth": b, "layers": la}
                for i, n, r, st, c, p, m, b, la in zip(index, realisation, record, column["status"].tolist(),
                                                        column["converged"].tolist(), column["passes"].tolist(),
                                                        messages, column["base_depth"].tolist(),
                                                        column["layers"].tolist())]
    ran = column["status"] == 0
    return Study(depth=depth, period=np.asarray(period),
                 median_acceleration=stats["acceleration"][0], lnstd_acceleration=stats["acceleration"][1],
                 median_strain=stats["strain"][0], lnstd_strain=stats["strain"][1],
                 median_stress=stats["stress"][0], lnstd_stress=stats["stress"][1],
                 median_surface=stats["surface"][0], lnstd_surface=stats["surface"][1],
                 median_ratio=stats["ratio"][0], lnstd_ratio=stats["ratio"][1],
                 values=values, outcomes=outcomes,
                 failed=np.flatnonzero(~ran).tolist(),
                 not_converged=np.flatnonzero(ran & ~column["converged"].astype(bool)).tolist(),
                 seconds=seconds, warnings=_summary(gathered.warnings))
