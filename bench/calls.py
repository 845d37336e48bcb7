#!/usr/bin/env python3
"""One of the Python module's calls, made a given number of times, for
callgrind: bench/callgrind.sh runs it once and three times and takes half
the difference, the instructions of one call after a first one (the
interpreter's start, the imports and what a first call makes once fall
away). Run from the source folder with the module on PYTHONPATH:

    python3 bench/calls.py CASE COUNT

CASE: rvt, timeseries, iterate-rvt, iterate-rvt-soft8, iterate-timeseries,
nonlinear-eql, nonlinear-eql-50 (examples/eql under the record, fmax 25 and
50 Hz), timeseries-eql (the linear analysis of the same site and record),
study20 (20 realisations of bench/study_bench.py's study, eql-rvt, one
thread), study20-sublayers (the same with examples/study's 2 m sublayers)."""
import pathlib
import sys
import warnings

import vantorik

warnings.simplefilter("ignore")
ROOT = pathlib.Path(__file__).resolve().parent.parent
EX = ROOT / "examples"


def cases():
    layered = vantorik.read_site(str(EX / "layered"))
    eql = vantorik.read_site(str(EX / "eql"))
    eql_curves = (EX / "eql" / "curves.csv").read_bytes()
    soft8 = vantorik.read_site(str(ROOT / "bench" / "soft8"))
    soft8_curves = (ROOT / "bench" / "soft8" / "curves.csv").read_bytes()
    record = vantorik.read_motion(str(EX / "timeseries" / "NIS090.AT2"))
    study = EX / "study" / "site"
    study_site = vantorik.read_site(str(study))
    made = vantorik.curves_files((study / "layer.csv").read_bytes(), (study / "soils.csv").read_bytes(),
                                 water_table=1.5)
    return {
        "rvt": lambda: vantorik.rvt(layered),
        "timeseries": lambda: vantorik.timeseries(layered, record),
        "iterate-rvt": lambda: vantorik.iterate(eql, eql_curves, method="rvt"),
        "iterate-rvt-soft8": lambda: vantorik.iterate(soft8, soft8_curves, method="rvt"),
        "nonlinear-eql": lambda: vantorik.nonlinear(eql, eql_curves, record),
        "nonlinear-eql-50": lambda: vantorik.nonlinear(eql, eql_curves, record, fmax=50.0),
        "timeseries-eql": lambda: vantorik.timeseries(eql, record),
        "iterate-timeseries": lambda: vantorik.iterate(eql, eql_curves, method="timeseries", motion=record),
        "study20": lambda: vantorik.study(study_site, 20, method="eql-rvt", curves=made["curves_csv"], seed=1,
                                          velocity="USGS C", layering=True, base=("uniform", 25, 31),
                                          curve_variation=True, threads=1),
        "study20-sublayers": lambda: vantorik.study(study_site, 20, method="eql-rvt", curves=made["curves_csv"],
                                                    seed=1, velocity="USGS C", layering=True,
                                                    base=("uniform", 25, 31), curve_variation=True, sublayer=2.0,
                                                    threads=1),
    }


if __name__ == "__main__":
    call = cases()[sys.argv[1]]
    for _ in range(int(sys.argv[2])):
        out = call()
    if hasattr(out, "passes"):
        print(f"{sys.argv[1]}: {len(out.passes)} passes, converged {out.converged}")
