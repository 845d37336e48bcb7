"""A study of the suite's records x randomised realisations of its soft site:
each of 1,000 realisations (Toro's velocities for USGS class D, Darendeli's
curve deviations, layers split at 2 m) iterated to strain-compatible
properties under each record, as vantorik-eql --method timeseries does.

    PYTHONPATH=build/python python3 examples/suite/study.py [--realisations N] [--records K]

It prints the study's counts, its gathered warnings and the median surface
peak acceleration; at a terminal a bar shows its progress."""
import argparse
import pathlib

import numpy as np

import vantorik

SITE = pathlib.Path(__file__).resolve().parent / "site"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--realisations", type=int, default=1000)
    ap.add_argument("--records", type=int, default=7)
    a = ap.parse_args()
    site = vantorik.read_site(SITE)
    names = [line.split(",")[0].strip() for line in (SITE / "suite.csv").read_text().splitlines()
             if line.strip() and not line.startswith("#")][: a.records]
    # Each record at the factor the suite fitted it to the target with.
    scales = {row.split(",")[1]: float(row.split(",")[4])
              for row in (SITE / "suite_records.csv").read_text().splitlines()[1:] if row}
    motions = [vantorik.read_motion(SITE / n, scale=scales[n]) for n in names]
    s = vantorik.study(site, a.realisations, method="eql-timeseries", curves=(SITE / "curves.csv").read_bytes(),
                       seed=1, velocity="USGS D", curve_variation=True, sublayer=2.0, motions=motions)
    print(f"{len(s.outcomes)} runs ({len(motions)} records x {a.realisations} realisations) in {s.seconds:.1f} s: "
          f"{len(s.failed)} failed, {len(s.not_converged)} not converged (left out of the statistics)")
    for text, n in sorted(s.warnings.items(), key=lambda kv: -kv[1]):
        print(f"  {n:5d} x warning: {text}")
    print(f"median surface peak acceleration {s.median_acceleration[0]:.3f} m/s², "
          f"σ_ln {s.lnstd_acceleration[0]:.3f}")


if __name__ == "__main__":
    main()
