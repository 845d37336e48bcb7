"""Curve models, randomised sites and studies from Python: the module passes
the library's numbers on as arrays; the physics is tested in C++."""
import math

import numpy as np
import pytest

import vantorik


def test_curve_models_return_the_library_values_as_arrays():
    strains = vantorik.log_strains(1e-6, 1e-1, 7)
    assert strains.shape == (7,) and strains[0] == 1e-6 and strains[-1] == 1e-1
    g, d = vantorik.darendeli(strains, plasticity=30, ocr=1, stress=0.25, frequency=1, cycles=10)
    assert g.shape == d.shape == (7,)
    assert np.all(np.diff(g) < 0) and g[0] > 0.99
    # Darendeli's table value at 1 % strain: G/G0 0.050, damping 21.542 %.
    g, d = vantorik.darendeli([0.01], plasticity=30, stress=0.25)
    assert round(float(g[0]), 3) == 0.050 and round(float(d[0]) * 100, 3) == 21.542
    gm, dm = vantorik.menq(strains, uniformity=2, d50=1, stress=1)
    assert gm.shape == (7,) and np.all(dm > 0)
    sg, sd = vantorik.darendeli_spread(g, d)
    assert sg.shape == sd.shape == (1,)


def test_published_tables_return_the_library_values_as_arrays():
    # At a printed strain (0.1 %) each table's printed G/G0 and damping.
    cases = [
        (vantorik.seed_idriss([1e-3], range="upper"), 0.36, 0.10),
        (vantorik.vucetic_dobry([1e-3], plasticity=30), 0.53, 0.088),
        (vantorik.idriss([1e-3], soil="sand"), 0.370, 0.098),
        (vantorik.epri([1e-3], plasticity=10), 0.244, 0.13339),
        (vantorik.epri([1e-3], depth=200), 0.660, 0.05408),
    ]
    for (g, d), modulus, damping in cases:
        assert g.shape == d.shape == (1,)
        assert g[0] == pytest.approx(modulus, abs=1e-12) and d[0] == pytest.approx(damping, abs=1e-12)
    g, d = vantorik.vucetic_dobry(vantorik.log_strains(1e-6, 1e-1, 9), plasticity=40)
    assert g.shape == (9,) and np.all(np.diff(g) <= 0)


@pytest.mark.parametrize("call", [
    lambda: vantorik.seed_idriss([1e-4], range="lower"),
    lambda: vantorik.vucetic_dobry([1e-4], plasticity=250),
    lambda: vantorik.idriss([1e-4], soil="silt"),
    lambda: vantorik.epri([1e-4]),
    lambda: vantorik.epri([1e-4], plasticity=30, depth=5),
    lambda: vantorik.darendeli([1e-4], ocr=0.5),
    lambda: vantorik.menq([1e-4], uniformity=0.5),
    lambda: vantorik.darendeli([0.0]),
    lambda: vantorik.darendeli_spread([0.5, 0.4], [0.01]),
])
def test_curve_model_faults_are_value_errors(call):
    with pytest.raises(ValueError):
        call()


# Values outside the models, which once gave numbers that looked like
# answers: Toro's correlation 1.473, 0.992 and NaN, Darendeli's spread finite
# deviations of a G/G0 of 2 or NaN.
OUTSIDE_A_MODEL = [
    (lambda: vantorik.toro_correlation("USGS C", 5, -2), r"a distance of 0 m or more, not -2$", "a negative distance"),
    (lambda: vantorik.toro_correlation("USGS C", math.nan, 2), r"a depth of 0 m or more, not nan$", "no depth"),
    (lambda: vantorik.toro_correlation("USGS C", -1, 2), r"a depth of 0 m or more, not -1$", "above the surface"),
    (lambda: vantorik.toro_correlation("USGS C", 5, math.inf), r"a distance of 0 m or more, not inf$",
     "no distance"),
    (lambda: vantorik.toro_correlation({**vantorik.toro_velocity("USGS C"), "rho0": 1.5}, 5, 2),
     r"Toro velocity parameters out of range", "a correlation above 1"),
    (lambda: vantorik.darendeli_spread([math.nan], [0.01]), r"G/G0 of point 1 is nan, outside \[0, 1\]$", "no G/G0"),
    (lambda: vantorik.darendeli_spread([0.5, 2], [0.01, 0.02]), r"G/G0 of point 2 is 2, outside \[0, 1\]$",
     "G/G0 above 1"),
    (lambda: vantorik.darendeli_spread([0.5], [math.nan]), r"the damping of point 1 is nan, outside \[0, 1\)$",
     "no damping"),
    (lambda: vantorik.darendeli_spread([0.5], [-0.01]), r"the damping of point 1 is -0.01, outside \[0, 1\)$",
     "a negative damping"),
]


@pytest.mark.parametrize("call, message", [pytest.param(c, m, id=why) for c, m, why in OUTSIDE_A_MODEL])
def test_values_outside_a_model_are_refused(call, message):
    with pytest.raises(ValueError, match=message):
        call()


def soft_site(n=10):
    layers = [[2.0 * i, 1.7, 120 + 10 * i, 1, 0.03] for i in range(n)] + [[2.0 * n, 2.1, 600, 1, 0.02]]
    spectrum = [[0.05, 4.0], [0.2, 8.0], [1.0, 6.0], [3.0, 2.0]]
    return vantorik.Site(layers, spectrum, np.arange(0, 2.0 * n + 0.1, 2.0))


def soft_curves(site):
    strains = vantorik.log_strains(1e-6, 1e-1, 25)
    out = []
    for i in range(len(site.layers) - 1):
        g, d = vantorik.darendeli(strains, plasticity=20, stress=0.2 + 0.1 * i)
        out.append(np.c_[strains, g, d])
    return out


def test_realise_is_the_seeds_alone():
    site = soft_site()
    a, ca = vantorik.realise(site, soft_curves(site), seed=5, index=3, velocity="USGS C", layering=True,
                             base=("uniform", 18, 24), curve_variation=True)
    b, cb = vantorik.realise(site, soft_curves(site), seed=5, index=3, velocity="USGS C", layering=True,
                             base=("uniform", 18, 24), curve_variation=True)
    assert np.array_equal(a.layers, b.layers) and all(np.array_equal(x, y) for x, y in zip(ca, cb))
    assert 18 <= a.layers[-1, 0] <= 24 and len(ca) == len(a.layers) - 1
    assert vantorik.toro_velocity("USGS C")["ln_std"] == 0.31
    with pytest.raises(ValueError):
        vantorik.realise(site, velocity="USGS E")
    with pytest.raises(ValueError):
        vantorik.realise(site, base=("lognormal", 1, 2))


def test_study_threads_and_dask_cluster_give_the_same_study():
    distributed = pytest.importorskip("distributed")
    site = soft_site()
    kw = dict(method="iterate", curves=soft_curves(site), seed=11, velocity="USGS C", layering=True,
              curve_variation=True, chunk=7)
    one = vantorik.study(site, 30, threads=1, **kw)
    many = vantorik.study(site, 30, threads=4, **kw)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=False,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        dask = vantorik.study(site, 30, client=client, **kw)
    for other in (many, dask):
        for key in ("acceleration", "strain", "stress"):
            assert np.array_equal(one.values[key], other.values[key], equal_nan=True)
        assert np.array_equal(one.median_strain, other.median_strain, equal_nan=True)
        assert other.outcomes == one.outcomes
    assert one.values["acceleration"].shape == (30, site.depths.size)
    assert np.all(one.median_acceleration[:5] > 0) and np.all(one.lnstd_acceleration[:5] > 0)


def test_a_study_is_the_same_whatever_its_chunks():
    # The default chunks shrink to one realisation at the end, a thread's
    # rows come back as columns put together as they come, and the
    # statistics of the spectra go some columns a thread: every number as
    # one realisation a chunk on one thread. eql-rvt takes the passes'
    # strains alone.
    import vantorik_study
    site = soft_site()
    kw = dict(method="eql-rvt", curves=soft_curves(site), seed=4, velocity="USGS C", layering=True,
              curve_variation=True)
    one = vantorik.study(site, 24, threads=1, chunk=1, **kw)
    for other in (vantorik.study(site, 24, threads=4, **kw), vantorik.study(site, 24, threads=3, chunk=5, **kw)):
        for key in one.values:
            assert np.array_equal(one.values[key], other.values[key], equal_nan=True), key
        for key in ("acceleration", "strain", "stress", "surface", "ratio"):
            for stat in ("median", "lnstd"):
                name = f"{stat}_{key}"
                assert np.array_equal(getattr(one, name), getattr(other, name), equal_nan=True), name
        assert other.outcomes == one.outcomes and other.warnings == one.warnings
    assert one.values["surface"].shape == (24, one.period.size) and one.period.size > 0
    spans = vantorik_study._spans(3000, 15, None)
    assert [f for f, _ in spans] == list(np.cumsum([0] + [n for _, n in spans[:-1]]))
    assert sum(n for _, n in spans) == 3000 and spans[0][1] == 50 and spans[-1][1] == 1
    assert all(a[1] >= b[1] for a, b in zip(spans, spans[1:]))
    assert vantorik_study._spans(10, 4, 3) == [(0, 3), (3, 3), (6, 3), (9, 1)]


def test_study_reports_what_did_not_converge():
    site = soft_site()
    s = vantorik.study(site, 12, method="iterate", curves=soft_curves(site), seed=1, velocity="USGS C",
                       max_passes=1)
    assert s.not_converged == list(range(12)) and s.failed == []
    assert all("not converged" in o["message"] for o in s.outcomes)
    # Left out of the statistics unless kept: then the last pass's values count.
    assert np.isnan(s.median_acceleration[0])
    kept = vantorik.study(site, 12, method="iterate", curves=soft_curves(site), seed=1, velocity="USGS C",
                          max_passes=1, keep_unconverged=True)
    assert kept.not_converged == s.not_converged and np.isfinite(kept.median_acceleration[0])


def test_study_rvt_gives_spectra():
    site = soft_site()
    s = vantorik.study(site, 8, method="rvt", seed=2, velocity="USGS C")
    assert s.period.size > 0 and s.median_surface.shape == s.period.shape
    assert np.all(np.isfinite(s.median_ratio)) and s.values["surface"].shape == (8, s.period.size)
    # The random-vibration options with a method that has no such step are
    # refused, as vantorik.iterate and vantorik-eql refuse them.
    # So are the iteration's options with a method that does not iterate.
    rvt = "'rvt', 'iterate\\+rvt' and 'eql-rvt'"
    iterated = "'iterate', 'iterate\\+rvt', 'eql-rvt' and 'eql-timeseries'"
    for method, options, methods in [("analyse", dict(modulus="kramer"), rvt),
                                     ("iterate", dict(duration=5), rvt),
                                     ("rvt", dict(ratio=0.5), iterated),
                                     ("analyse", dict(max_passes=3), iterated)]:
        with pytest.raises(ValueError, match=f"go with the methods {methods}"):
            vantorik.study(site, 1, method=method, curves=soft_curves(site), **options)


def test_study_takes_a_registry_method_by_its_name():
    # 'pullback' is the registry's name of what the studies call 'analyse';
    # a method that needs a record takes the study's motions, and without
    # them is refused; a name of no method is refused with the names taken.
    site = soft_site()
    named = vantorik.study(site, 3, method="pullback", seed=4, velocity="USGS C")
    spelt = vantorik.study(site, 3, method="analyse", seed=4, velocity="USGS C")
    assert np.array_equal(named.values["acceleration"], spelt.values["acceleration"])
    with pytest.raises(ValueError, match="method 'timeseries' needs motions"):
        vantorik.study(site, 1, method="timeseries")
    with pytest.raises(ValueError, match="method must be one of 'analyse', 'rvt', 'iterate', 'iterate\\+rvt', "
                                         "'eql-rvt', 'eql-timeseries', 'pullback', 'timeseries', not 'nonesuch'"):
        vantorik.study(site, 1, method="nonesuch")


def test_curves_files_as_the_program_makes_them():
    layer = b"0,1.8,150,1,0.03\r\n2,2.0,200,1,0.03\r\n5,2.1,500,1,0.02\r\n"
    out = vantorik.curves_files(layer, b"1-2,darendeli,pi=20\n", points=5, water_table=1.0)
    assert out["status"] == 0 and out["curves_csv"].count(b"\r\n") == 10
    assert out["console"].startswith("layer 1: darendeli, mean effective stress ")
    bad = vantorik.curves_files(layer, b"1,darendeli\n")
    assert bad["status"] == 3 and bad["curves_csv"] is None
    assert bad["console"] == "soils.csv: layer 2 of layer.csv has no soil; every layer above the base needs one\n"


def test_study_eql_rvt_iterates_on_random_vibration_strains():
    site = soft_site()
    curves = soft_curves(site)
    kw = dict(curves=curves, seed=3, velocity="USGS C", curve_variation=True)
    s = vantorik.study(site, 3, method="eql-rvt", **kw)
    pullback = vantorik.study(site, 3, method="iterate+rvt", **kw)
    for i in range(3):
        real, real_curves = vantorik.realise(site, curves, seed=3, index=i, velocity="USGS C", curve_variation=True)
        it = vantorik.iterate(real, real_curves, method="rvt")
        assert s.outcomes[i]["passes"] == len(it.passes)
        assert s.outcomes[i]["converged"] == it.converged
    assert s.period.size > 0 and np.all(np.isfinite(s.median_surface))
    # Other strains than the pull-back's iteration: another fixed point.
    assert not np.array_equal(s.values["strain"], pullback.values["strain"])


def test_a_realisation_whose_results_are_not_finite_fails():
    site = soft_site()
    layers = site.layers.copy()
    layers[3, 4] = math.nan  # a damping the checks let through
    bad = vantorik.Site(layers, site.spectrum, site.depths)
    s = vantorik.study(bad, 3, seed=1)
    assert s.failed == [0, 1, 2] and [o["status"] for o in s.outcomes] == [4, 4, 4]
    assert s.outcomes[0]["message"] == "the results hold numbers that are not finite"
    # As the program gives it for the same site.
    text = "".join(",".join(repr(float(v)) for v in row) + "\r\n" for row in layers).encode()
    spectrum = b"1.0,0\r\n" + b"".join(b"%r,%r\r\n" % (p, a) for p, a in site.spectrum)
    assert vantorik.run_files(text, spectrum, b"0\r\n").status == 4
    # A depth below a realisation's base has no value, and is no failure.
    deep = vantorik.study(site, 3, seed=1, base=("uniform", 12, 16))
    assert deep.failed == [] and np.isnan(deep.values["acceleration"][:, -1]).all()
    assert np.isfinite(deep.values["acceleration"][:, 0]).all()
