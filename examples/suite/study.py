"""A study of the suite's records x randomised realisations of its soft site:
each of 1,000 realisations (Toro's velocities for USGS class D, Darendeli's
curve deviations, layers split at 2 m) iterated to strain-compatible
properties under each record, as vantorik-eql --method timeseries does.

    PYTHONPATH=build/python python3 examples/suite/study.py [--realisations N] [--records K] [--png F]

It prints the study's counts, its gathered warnings and the median surface
peak acceleration; at a terminal a bar shows its progress. With --png it
draws the median surface spectrum with its spread against the target and
the suite's site spectrum, the ratio to the target, and the peak
acceleration and strain by depth."""
import argparse
import pathlib

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import vantorik  # noqa: E402

SITE = pathlib.Path(__file__).resolve().parent / "site"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--realisations", type=int, default=1000)
    ap.add_argument("--records", type=int, default=7)
    ap.add_argument("--png", type=pathlib.Path)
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
    if a.png:
        draw(s, len(motions), a.realisations, a.png)


def draw(s, records, realisations, png):
    """The study's spectra and profiles with their spread, beside the suite's."""
    suite = np.genfromtxt(SITE / "suite_spectra.csv", delimiter=",", names=True, usecols=range(12))
    fig, ax = plt.subplots(1, 4, figsize=(16, 5.2), gridspec_kw=dict(width_ratios=[3, 3, 1.4, 1.4]))
    up, down = np.exp(s.lnstd_surface), np.exp(-s.lnstd_surface)
    ax[0].fill_between(s.period, s.median_surface * down, s.median_surface * up, color="#9ecae1", alpha=0.6,
                       label="study: median × exp(±σ_ln)")
    ax[0].loglog(s.period, s.median_surface, color="#1f5fa8", lw=1.8, label="study: median surface")
    ax[0].loglog(suite["T"], suite["S_target"], color="#222222", lw=1.3, label="target (S_AG.csv)")
    ax[0].loglog(suite["T"], suite["S_site"], color="#b03a2e", lw=1.6, label="suite: target × mean ratio")
    ax[0].set(xlabel="Period T (s)", ylabel="Spectral acceleration (m/s²)", title="Surface spectra")
    ax[1].fill_between(s.period, s.median_ratio * np.exp(-s.lnstd_ratio), s.median_ratio * np.exp(s.lnstd_ratio),
                       color="#9ecae1", alpha=0.6, label="median × exp(±σ_ln)")
    ax[1].semilogx(s.period, s.median_ratio, color="#1f5fa8", lw=1.8, label="median")
    ax[1].semilogx(suite["T"], suite["S_site"] / suite["S_target"], color="#b03a2e", lw=1.6,
                   label="suite's mean ratio")
    ax[1].set(xlabel="Period T (s)", ylabel="Surface / target", title="Ratio to the target")
    for axis, median, lnstd, label in ((ax[2], s.median_acceleration, s.lnstd_acceleration, "Peak acceleration (m/s²)"),
                                       (ax[3], s.median_strain * 100, s.lnstd_strain, "Peak shear strain (%)")):
        axis.fill_betweenx(s.depth, median * np.exp(-lnstd), median * np.exp(lnstd), color="#9ecae1", alpha=0.6)
        axis.plot(median, s.depth, color="#1f5fa8", lw=1.6)
        axis.set(xlabel=label, ylabel="Depth z (m)")
        axis.invert_yaxis()
        axis.grid(alpha=0.3)
    for axis in ax[:2]:
        axis.grid(alpha=0.3, which="both")
        axis.legend(fontsize=8, loc="lower left")
    fig.suptitle(f"Soft site: {records} records × {realisations} realisations, iterated on each record's strains "
                 f"({len(s.not_converged)} not converged, left out; {len(s.failed)} failed)", fontsize=11)
    fig.tight_layout()
    fig.savefig(png, dpi=110)


if __name__ == "__main__":
    main()
