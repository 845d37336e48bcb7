#!/usr/bin/env python3
"""A study of a soft site's uncertainty: 1,000 realisations.

The site of site/ (layer.csv, S_AG.csv, depth.csv) is a soft clay
over a medium-dense sand; soils.csv names its soil models, and the curves of
its layers come from them as vantorik-curves makes them (water table at
1.5 m); the design spectrum is scaled by 0.4. Each realisation varies the velocities by Toro's model for USGS
class C (correlated from layer to layer, truncated at two standard
deviations), the layering by Toro's model, the depth of the base uniformly
within +-3 m, and each layer's curves by Darendeli's standard deviations;
layers thicker than 2 m are split into sublayers.
Every realisation is iterated to strain-compatible properties on the
strains of the random-vibration analysis, as vantorik-eql --method rvt does,
and the converged profile's random-vibration peaks and spectra are taken
(--method eql-rvt, the default; --method iterate+rvt iterates on the
pull-back's strains instead).

The figure shows the median and the +-one-log-standard-deviation band of
the peak acceleration, strain and stress with depth, of the surface
spectrum and of its ratio to the design spectrum, and the curves of the
median site with the operating point of each layer at its converged
effective strain.

    PYTHONPATH=build/python python3 examples/study/study.py --png study.png
"""
import argparse
import pathlib
import time

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import vantorik  # noqa: E402

HERE = pathlib.Path(__file__).resolve().parent


def curves_of(folder, water_table):
    """The layers' curves from soils.csv, by the library's vantorik-curves."""
    out = vantorik.curves_files((folder / "layer.csv").read_bytes(), (folder / "soils.csv").read_bytes(),
                                water_table=water_table)
    if out["status"] != 0:
        raise SystemExit(out["console"] + out["diagnostic"])
    return out["curves_csv"]


def band(ax, x, median, lnstd, label, vertical=False, color="C0"):
    lo, hi = median * np.exp(-lnstd), median * np.exp(lnstd)
    if vertical:
        ax.fill_betweenx(x, lo, hi, color=color, alpha=0.25, lw=0)
        ax.plot(median, x, color=color, label=label)
    else:
        ax.fill_between(x, lo, hi, color=color, alpha=0.25, lw=0)
        ax.plot(x, median, color=color, label=label)


def draw(s, site, curves_csv, png, title, method):
    fig, axes = plt.subplots(2, 4, figsize=(16, 9))
    depth = s.depth
    for ax, key, label in ((axes[0, 0], "acceleration", "peak acceleration (m/s²)"),
                           (axes[0, 1], "strain", "peak shear strain"),
                           (axes[0, 2], "stress", "peak shear stress (kPa)")):
        band(ax, depth, getattr(s, "median_" + key), getattr(s, "lnstd_" + key), "median ± σ_ln", vertical=True)
        ax.set_xlabel(label)
        ax.set_ylabel("depth (m)")
        ax.invert_yaxis()
        ax.grid(alpha=0.3)
    axes[0, 1].set_xscale("log")
    axes[0, 0].legend(loc="lower right")

    # The velocity profiles: the given site and a few realisations.
    ax = axes[0, 3]
    for i in range(20):
        r, _ = vantorik.realise(site, None, SEED, i, velocity="USGS C", layering=True,
                                base=("uniform", BASE - 3, BASE + 3))
        z = np.r_[r.layers[:, 0], r.layers[-1, 0] + 4]
        v = np.r_[r.layers[:, 2], r.layers[-1, 2]]
        ax.step(v, z, where="post", color="0.6", lw=0.6)
    z = np.r_[site.layers[:, 0], site.layers[-1, 0] + 4]
    given, = ax.step(np.r_[site.layers[:, 2], site.layers[-1, 2]], z, where="post", color="k", lw=1.5)
    ax.set_xlabel("shear-wave velocity (m/s)")
    ax.set_ylabel("depth (m)")
    ax.invert_yaxis()
    ax.grid(alpha=0.3)
    ax.legend([ax.lines[0], given], ["20 realisations", "given"], loc="lower left")

    ax = axes[1, 0]
    design = np.array(site.spectrum)
    band(ax, s.period, s.median_surface, s.lnstd_surface, "surface, median ± σ_ln")
    ax.plot(design[:, 0], design[:, 1] * site.scale, "k--", lw=1, label="design (input)")
    ax.set_xscale("log")
    ax.set_xlabel("period (s)")
    ax.set_ylabel("5 %-damped spectral acceleration (m/s²)")
    ax.grid(alpha=0.3, which="both")
    ax.legend()

    ax = axes[1, 1]
    band(ax, s.period, s.median_ratio, s.lnstd_ratio, "median ± σ_ln")
    ax.axhline(1, color="k", lw=0.8)
    ax.set_xscale("log")
    ax.set_xlabel("period (s)")
    ax.set_ylabel("surface / design spectrum")
    ax.grid(alpha=0.3, which="both")
    ax.legend()

    # The curves of the median site and each layer's converged operating point.
    # The iteration of the study's method: random-vibration strains for eql-rvt.
    it = vantorik.iterate(site, curves_csv, method="rvt" if method == "eql-rvt" else "pullback")
    last = it.passes[-1]
    curves = vantorik.realise(site, curves_csv)[1]
    cmap = plt.get_cmap("viridis")
    n = len(curves)
    for i, c in enumerate(curves):
        if c is None:
            continue
        color = cmap(i / max(1, n - 1))
        axes[1, 2].semilogx(c[:, 0], c[:, 1], color=color, lw=0.8)
        axes[1, 3].semilogx(c[:, 0], c[:, 2] * 100, color=color, lw=0.8)
    for row, g, d, e in zip(last.rows, last.modulus, last.damping, last.effective_strain):
        color = cmap((row - 1) / max(1, n - 1))
        axes[1, 2].plot(e, g, "o", color=color, mec="k", ms=5)
        axes[1, 3].plot(e, d * 100, "o", color=color, mec="k", ms=5)
    axes[1, 2].set_ylabel("G/G0")
    axes[1, 3].set_ylabel("damping (%)")
    for ax in axes[1, 2:]:
        ax.set_xlabel("shear strain")
        ax.grid(alpha=0.3, which="both")
    axes[1, 2].set_title("median site: curves per layer, ● converged effective strain", fontsize=9)
    sm = plt.cm.ScalarMappable(cmap=cmap, norm=plt.Normalize(1, n))
    fig.colorbar(sm, ax=axes[1, 3], label="layer")

    fig.suptitle(title)
    fig.tight_layout()
    fig.savefig(png, dpi=90)


SEED = 2026
BASE = 28.0


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--realisations", type=int, default=1000)
    p.add_argument("--method", default="eql-rvt", choices=["analyse", "rvt", "iterate", "iterate+rvt", "eql-rvt"])
    p.add_argument("--threads", type=int, default=None, help="threads (default: every core)")
    p.add_argument("--seed", type=int, default=SEED)
    p.add_argument("--png", default=None, help="draw the figure to this file")
    a = p.parse_args()

    site = vantorik.read_site(HERE / "site")
    curves_csv = curves_of(HERE / "site", water_table=1.5)
    start = time.perf_counter()
    s = vantorik.study(site, a.realisations, method=a.method, curves=curves_csv, seed=a.seed,
                       velocity="USGS C", layering=True, base=("uniform", BASE - 3, BASE + 3),
                       curve_variation=True, sublayer=2.0, threads=a.threads)
    took = time.perf_counter() - start
    print(f"{a.realisations} realisations, method {a.method}: {took:.2f} s "
          f"({1000 * took / a.realisations:.2f} ms each)")
    print(f"failed: {len(s.failed)}, not converged: {len(s.not_converged)}")
    for o in s.outcomes:
        if o["status"] != 0 or not o["converged"]:
            print(f"  realisation {o['index']}: {o['message']}")
            break
    print(f"surface peak acceleration: median {s.median_acceleration[0]:.3g} m/s2, "
          f"log standard deviation {s.lnstd_acceleration[0]:.3f}")
    if a.png:
        draw(s, site, curves_csv, a.png,
             f"{a.realisations} realisations of a soft site (Toro USGS C, Toro layering, base 25–31 m, "
             f"Darendeli/Menq curves varied; {a.method}): {took:.1f} s on this machine", a.method)
        print(f"figure: {a.png}")


if __name__ == "__main__":
    main()
