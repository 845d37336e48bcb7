#!/usr/bin/env python3
"""Monte Carlo study of soil variability on the layered example site.

The shear-wave velocity of every soil layer is drawn from a lognormal
distribution whose median is the profile's value and whose logarithm has the
standard deviation --sigma (0.2); the engineering base keeps its velocity.
With --correlated (the default) one draw scales the whole profile, as when
the uncertainty is in the site's overall stiffness; with --independent each
layer is drawn on its own. Every realisation is analysed in-process; the
natural period and the peak acceleration at the surface are collected,
their median and 16 and 84 % values printed and their distributions drawn to
a PNG.

    PYTHONPATH=build/python python3 examples/python/montecarlo.py --png mc.png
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


def study(site, realisations, sigma, correlated, seed):
    """Natural periods and surface peak accelerations of the realisations."""
    rng = np.random.default_rng(seed)
    soil = len(site.layers) - 1
    draws = rng.standard_normal((realisations, 1 if correlated else soil))
    factors = np.ones((realisations, soil + 1))
    factors[:, :soil] = np.exp(sigma * draws)
    period = np.empty(realisations)
    amax = np.empty(realisations)
    # A site's arrays are new copies at each reading: read once, not per realisation.
    layers, spectrum = site.layers.copy(), site.spectrum
    velocity = layers[:, 2].copy()
    for i in range(realisations):
        layers[:, 2] = velocity * factors[i]
        r = vantorik.analyse(vantorik.Site(layers, spectrum, [0.0], site.scale, site.input_row))
        period[i] = r.period[0]
        amax[i] = r.amax[0]
    return period, amax


def summary(name, values, unit):
    p16, p50, p84 = np.percentile(values, [16, 50, 84])
    print(f"{name}: median {p50:.4g} {unit}, 16 % {p16:.4g}, 84 % {p84:.4g}")
    return p16, p50, p84


def draw(png, period, amax, nominal, title):
    fig, axes = plt.subplots(1, 2, figsize=(10, 4), constrained_layout=True)
    for ax, values, base, label in [
        (axes[0], period, nominal.period[0], "natural period Ts (s)"),
        (axes[1], amax, nominal.amax[0], "surface peak acceleration Amax (m/s²)"),
    ]:
        ax.hist(values, bins=60, color="#8fb3d9", edgecolor="white", linewidth=0.4)
        p16, p50, p84 = np.percentile(values, [16, 50, 84])
        ax.axvline(p50, color="#1f4e79", label=f"median {p50:.3g}")
        ax.axvspan(p16, p84, color="#1f4e79", alpha=0.12, label=f"16-84 %: {p16:.3g} - {p84:.3g}")
        ax.axvline(base, color="#c0392b", linestyle="--", label=f"nominal profile {base:.3g}")
        ax.set_xlabel(label)
        ax.set_ylabel("realisations")
        ax.legend(fontsize=8)
    fig.suptitle(title)
    fig.savefig(png, dpi=100)
    plt.close(fig)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--site", default=str(HERE.parent / "layered"), help="site folder (examples/layered)")
    ap.add_argument("--realisations", type=int, default=10_000, help="number of profiles (10000)")
    ap.add_argument("--sigma", type=float, default=0.2, help="standard deviation of ln(velocity) (0.2)")
    group = ap.add_mutually_exclusive_group()
    group.add_argument("--correlated", dest="correlated", action="store_true", default=True,
                       help="one draw for all layers (default)")
    group.add_argument("--independent", dest="correlated", action="store_false",
                       help="each layer drawn on its own")
    ap.add_argument("--seed", type=int, default=1, help="random seed (1)")
    ap.add_argument("--png", default="montecarlo.png", help="figure to write (montecarlo.png)")
    args = ap.parse_args()

    site = vantorik.read_site(args.site)
    start = time.perf_counter()
    period, amax = study(site, args.realisations, args.sigma, args.correlated, args.seed)
    elapsed = time.perf_counter() - start
    kind = "correlated" if args.correlated else "independent"
    print(f"{args.realisations} realisations, sigma ln vs {args.sigma}, layers {kind}: {elapsed:.2f} s "
          f"({elapsed / args.realisations * 1e6:.0f} us each)")
    summary("natural period Ts", period, "s")
    summary("surface peak acceleration Amax", amax, "m/s2")
    draw(args.png, period, amax, vantorik.analyse(site),
         f"{pathlib.Path(args.site).name}: {args.realisations} profiles, σ(ln vs) = {args.sigma}, layers {kind}")
    print(f"figure: {args.png}")


if __name__ == "__main__":
    main()
