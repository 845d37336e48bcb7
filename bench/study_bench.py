#!/usr/bin/env python3
"""Time of a study of 1,000 realisations of the worked example's soft site
(examples/study), by method, on the threads of this machine.

    PYTHONPATH=build/python python3 bench/study_bench.py [--realisations N] [--methods analyse,iterate]

Prints one line per method: the wall time, the time per realisation, how
many did not converge or failed. The target: a study of 1,000 realisations
in under 30 s on a 2-core machine."""
import argparse
import os
import pathlib
import time

import vantorik

SITE = pathlib.Path(__file__).resolve().parent.parent / "examples" / "study" / "site"


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--realisations", type=int, default=1000)
    p.add_argument("--methods", default="analyse,iterate,rvt,iterate+rvt,eql-rvt")
    p.add_argument("--threads", type=int, default=None)
    a = p.parse_args()
    site = vantorik.read_site(SITE)
    out = vantorik.curves_files((SITE / "layer.csv").read_bytes(), (SITE / "soils.csv").read_bytes(),
                                water_table=1.5)
    curves = out["curves_csv"]
    print(f"{a.realisations} realisations, {a.threads or os.cpu_count()} threads")
    for method in a.methods.split(","):
        start = time.perf_counter()
        s = vantorik.study(site, a.realisations, method=method, curves=curves, seed=1, velocity="USGS C",
                           layering=True, base=("uniform", 25, 31), curve_variation=True, threads=a.threads)
        took = time.perf_counter() - start
        print(f"{method:12s} {took:8.2f} s  {1000 * took / a.realisations:8.2f} ms each  "
              f"not converged {len(s.not_converged)}, failed {len(s.failed)}")


if __name__ == "__main__":
    main()
