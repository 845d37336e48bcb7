#!/usr/bin/env python3
"""The Python module's speed against the program started once per site.

    PYTHONPATH=build/python python3 bench/python_bench.py --program build/vantorik

Measures, on the layered example site:
  - vantorik.analyse per call (the site read once), and Site + analyse per
    call as a Monte Carlo loop does it;
  - vantorik.run_files per call (the whole program in memory, both result
    files as bytes);
  - the program started once per site, each site a folder of its own holding
    the three files, the folders written beforehand (only the runs are
    timed);
and the Monte Carlo example's wall time (10,000 realisations, with the
interpreter's start, the imports and the figure). Each figure is the best of
--repeats; the run fails if analyse is not at least --target times the
process-per-site rate.
"""
import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import time

import vantorik

ROOT = pathlib.Path(__file__).resolve().parents[1]
INPUTS = ("layer.csv", "S_AG.csv", "depth.csv")


def best(repeats, count, call):
    """The best time per call over repeats of count calls."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        for _ in range(count):
            call()
        times.append((time.perf_counter() - start) / count)
    return min(times)


def per_process(program, site_dir, sites, repeats):
    with tempfile.TemporaryDirectory() as tmp:
        folders = []
        for i in range(sites):
            folder = pathlib.Path(tmp) / f"site{i:04d}"
            folder.mkdir()
            for name in INPUTS:
                shutil.copyfile(site_dir / name, folder / name)
            folders.append(folder)
        times = []
        for _ in range(repeats):
            start = time.perf_counter()
            for folder in folders:
                subprocess.run([program], cwd=folder, stdout=subprocess.DEVNULL, check=True)
            times.append((time.perf_counter() - start) / sites)
        return min(times)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--program", default=str(ROOT / "build" / "vantorik"), help="the built program")
    ap.add_argument("--site", default=str(ROOT / "examples" / "layered"), help="site folder")
    ap.add_argument("--calls", type=int, default=5000, help="in-process calls per repeat (5000)")
    ap.add_argument("--sites", type=int, default=200, help="site folders run per repeat (200)")
    ap.add_argument("--repeats", type=int, default=3, help="repeats, best taken (3)")
    ap.add_argument("--target", type=float, default=30, help="least ratio of analyse to process rate (30)")
    args = ap.parse_args()

    site_dir = pathlib.Path(args.site)
    site = vantorik.read_site(site_dir)
    files = [(site_dir / name).read_bytes() for name in INPUTS]
    layers, spectrum, depths = site.layers, site.spectrum, site.depths

    t_analyse = best(args.repeats, args.calls, lambda: vantorik.analyse(site))
    t_site = best(args.repeats, args.calls,
                  lambda: vantorik.analyse(vantorik.Site(layers, spectrum, depths, site.scale, site.input_row)))
    t_run = best(args.repeats, args.calls, lambda: vantorik.run_files(*files))
    t_process = per_process(args.program, site_dir, args.sites, args.repeats)

    start = time.perf_counter()
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    with tempfile.TemporaryDirectory() as tmp:
        subprocess.run([sys.executable, str(ROOT / "examples" / "python" / "montecarlo.py"),
                        "--png", str(pathlib.Path(tmp) / "mc.png")],
                       check=True, stdout=subprocess.DEVNULL, env=env)
    t_montecarlo = time.perf_counter() - start

    ratio = t_process / t_analyse
    print(f"site: {site_dir} ({len(layers)} layer rows, {len(spectrum)} spectrum rows, {len(depths)} depths)")
    print(f"analyse, per call:                {t_analyse * 1e6:9.1f} us  ({1 / t_analyse:8.0f} sites/s)")
    print(f"Site + analyse, per call:         {t_site * 1e6:9.1f} us  ({1 / t_site:8.0f} sites/s)")
    print(f"run_files, per call:              {t_run * 1e6:9.1f} us  ({1 / t_run:8.0f} sites/s)")
    print(f"program, one process per folder:  {t_process * 1e6:9.1f} us  ({1 / t_process:8.0f} sites/s)")
    print(f"analyse / process-per-site rate:  {ratio:9.1f}   (target at least {args.target:g})")
    print(f"Monte Carlo example, 10,000 realisations, whole script: {t_montecarlo:.2f} s")
    if ratio < args.target:
        sys.exit(1)


if __name__ == "__main__":
    main()
