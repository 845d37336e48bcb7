"""Every argument is checked before any work, and a refused one is named:
TypeError for one of another type, ValueError for one out of range or a
dict's unknown key. The values the library checks (an iteration's ratio, a
duration) are refused in the library's words, by every call alike."""
import math

import numpy as np
import pytest

import vantorik


def small_site():
    layers = [[0, 1.7, 150, 1, 0.03], [4, 1.8, 200, 1, 0.03], [8, 2.1, 600, 1, 0.02]]
    return vantorik.Site(layers, [[0.05, 4.0], [0.5, 8.0], [3.0, 2.0]], [0, 2, 4, 6, 8])


SITE = small_site()
STRAINS = vantorik.log_strains(1e-6, 1e-1, 12)
CURVES = [np.c_[STRAINS, g, d] for g, d in [vantorik.darendeli(STRAINS, plasticity=20)] * 2]
MOTION = vantorik.parse_motion(b"0\n0.1\n-0.2\n0.1\n0\n", "m.txt", dt=0.01)
LAYER = b"0,1.8,150,1,0.03\r\n5,2.1,500,1,0.02\r\n"


def args(name, *a, **kw):
    """A call of vantorik.name, shown by its arguments in the test's id."""
    call = lambda: getattr(vantorik, name)(*a, **kw)
    call.shown = name
    return call


# (call, exception, what the message must say, why)
REFUSED = [
    # The six of the fault trial, each once named nothing.
    (args("iterate", SITE, CURVES, method="timeseries", motion="x"), TypeError,
     r"^motion must be a vantorik.Motion \(from read_motion or parse_motion\), not str$", "a path for a motion"),
    (args("epri", STRAINS, plasticity="20"), TypeError, r"^plasticity must be a number, not str$", "a number as text"),
    (args("study", SITE, 2, layering="yes"), TypeError,
     r"^layering must be False, True or a dict of c1, c2, c3, not str$", "a word for a flag"),
    (args("study", SITE, 2, base=28), TypeError,
     r"^base must be None, \('uniform', low, high\) or \('normal', mean, sd\), not int$", "a depth for a variation"),
    (args("study", SITE, 2, method="iterate", curves="x"), TypeError, r"^curves must be the bytes of curves.csv",
     "a str for curves"),
    (args("analyse", SITE, nmode=2**31 - 1), ValueError, r"nmode must be from 1 to 268435454, not 2147483647",
     "more modes than an array holds"),
    # Others of the same kinds, one per way of getting it wrong.
    (args("analyse", SITE, nmode=2.0), TypeError, r"^nmode must be an integer", "a float for a count"),
    (args("analyse", SITE, nmode=True), TypeError, r"^nmode must be an integer", "a bool for a count"),
    (args("analyse", "examples/eql"), TypeError, r"^site must be a vantorik.Site, not str$", "a folder for a site"),
    (args("rvt", SITE, duration="10"), TypeError, r"^duration must be a number, not str$", "text for a duration"),
    (args("rvt", SITE, peak_factor=1), TypeError, r"^peak_factor must be a str \('vanmarcke' or 'clh'\), not int$",
     "a number for a name"),
    (args("rvt", SITE, modulus="Seed"), ValueError, r"^modulus must be 'seed', 'kramer', 'udaka' or 'dormieux'",
     "a name not known"),
    (args("iterate", SITE, CURVES, max_passes=2.5), TypeError, r"^max_passes must be an integer", "a fraction of a pass"),
    (args("iterate", SITE, CURVES, ratio=[0.5]), TypeError, r"^ratio must be a number, not list$", "a list for a number"),
    (args("iterate", SITE, CURVES, method="rvt", magnitude="6"), TypeError, r"^magnitude must be a number",
     "text for a magnitude"),
    (args("timeseries", SITE, "x"), TypeError, r"^motion must be a vantorik.Motion", "a str for a motion"),
    (args("timeseries", SITE, MOTION, input_row=1.0), TypeError, r"^input_row must be an integer", "a float for a row"),
    (args("read_motion", 5), TypeError, r"^path must be a path \(str, bytes or os.PathLike\), not int$",
     "a number for a path"),
    (args("read_motion", "m.txt", dt="0.01"), TypeError, r"^dt must be a number, not str$", "text for a step"),
    (args("parse_motion", "0\n1\n", "m.txt", dt=0.01), TypeError, r"^data must be the file's bytes",
     "text for a file's bytes"),
    (args("parse_motion", b"0\n1\n", 5, dt=0.01), TypeError, r"^name must be a str, not int$", "a number for a name"),
    (args("darendeli", STRAINS, ocr=None), TypeError, r"^ocr must be a number, not NoneType$", "None for a number"),
    (args("log_strains", points=10.0), TypeError, r"^points must be an integer", "a float for a count"),
    (args("curves_files", LAYER, b"1,darendeli\n", points="50"), TypeError, r"^points must be an integer",
     "text for a count"),
    (args("curves_files", LAYER, b"1,darendeli\n", k0="0.5"), TypeError, r"^k0 must be a number, not str$",
     "text for a number"),
    (args("Site", SITE.layers, SITE.spectrum, SITE.depths, scale="1"), TypeError, r"^scale must be a number, not str$",
     "text for a scale"),
    (args("Site", SITE.layers, SITE.spectrum, SITE.depths, input_row=2**40), ValueError,
     r"^input_row must be an integer from -2147483648 to 2147483647, not 1099511627776$", "a row beyond an int"),
    (args("realise", SITE, seed=-1), ValueError, r"^seed must be an integer from 0 to 2\*\*64 - 1, not -1$",
     "a negative seed"),
    (args("realise", SITE, index=1.5), TypeError, r"^index must be an integer", "a fraction of an index"),
    (args("realise", SITE, sublayer=math.nan), ValueError, r"^sublayer must be a thickness of 0 \(none\) or more",
     "no thickness"),
    (args("realise", SITE, base=("uniform", "1", 2)), TypeError, r"^base\[1\] must be a number, not str$",
     "text for a depth"),
    (args("realise", SITE, base=("lognormal", 1, 2)), ValueError, r"^base\[0\] must be 'uniform' or 'normal'",
     "a distribution not known"),
    (args("realise", SITE, base=("uniform", 1)), ValueError, r"^base must be .* not 2 items$", "a bound missing"),
    (args("realise", SITE, velocity={"site_class": "USGS C", "ln_std": math.inf}), ValueError,
     r"^velocity\['ln_std'\] must be a finite number, not inf$", "an infinite deviation"),
    (args("realise", SITE, velocity={"site_class": 3}), TypeError, r"^velocity\['site_class'\] must be a str",
     "a number for a class"),
    (args("realise", SITE, velocity=5), TypeError, r"^velocity must be a site class", "a number for a model"),
    (args("realise", SITE, curve_variation="yes"), TypeError, r"^curve_variation must be False, True or a dict",
     "a word for a flag"),
    (args("toro_correlation", 5, 1, 1), TypeError, r"^params must be a site class", "a number for the parameters"),
    (args("toro_correlation", "USGS C", "1", 1), TypeError, r"^depth must be a number, not str$", "text for a depth"),
    (args("study", SITE, 2, seed=1.5), TypeError, r"^seed must be an integer", "a fraction of a seed"),
    (args("study", SITE, 2, velocity=[0.3]), TypeError, r"^velocity must be a site class", "a list for a model"),
    (args("study", SITE, 2, method="rvt", peak_factor="CLH"), ValueError, r"^peak_factor must be 'vanmarcke' or 'clh'",
     "a name not known"),
    (args("study", SITE, 2, client="localhost:8786"), TypeError, r"^client must be None or a dask distributed.Client",
     "an address for a client"),
]


@pytest.mark.parametrize("call, error, message", [pytest.param(c, e, m, id=f"{c.shown}: {why}")
                                                   for c, e, m, why in REFUSED])
def test_a_refused_argument_is_named(call, error, message):
    with pytest.raises(error, match=message):
        call()


# A dict of a randomised site: a key not among its own is refused with the
# allowed ones, never ignored; a velocity dict without a site class has
# nothing to take the parameters not given from.
MISSPELT = [
    (dict(velocity={"site_class": "USGS C", "lnstd": 0.2}),
     r"^velocity: unknown key 'lnstd'; the keys are 'site_class', 'ln_std', 'rho0', 'delta', 'rho200', 'h0' and 'b'$",
     "ln_std misspelt"),
    (dict(curves=CURVES, curve_variation={"corelation": -0.3}),
     r"^curve_variation: unknown key 'corelation'; the keys are 'correlation', 'modulus_min', 'modulus_max', "
     r"'damping_min' and 'damping_max'$", "correlation misspelt"),
    (dict(layering={"C1": 10}), r"^layering: unknown key 'C1'; the keys are 'c1', 'c2' and 'c3'$", "c1 in capitals"),
    (dict(layering={1: 10}), r"^layering: unknown key 1;", "a number for a key"),
    (dict(velocity={"ln_std": 0.3}),
     r"^velocity: without 'site_class' every one of Toro's parameters is needed \(ln_std, rho0, delta, rho200, h0, "
     r"b\); missing: rho0, delta, rho200, h0, b$", "no site class to take the rest from"),
]


@pytest.mark.parametrize("variation, message", [pytest.param(v, m, id=why) for v, m, why in MISSPELT])
@pytest.mark.parametrize("call", ["realise", "study"])
def test_a_variation_takes_its_own_keys_only(call, variation, message):
    with pytest.raises(ValueError, match=message):
        if call == "realise":
            vantorik.realise(SITE, **variation)
        else:
            vantorik.study(SITE, 2, **variation)


def test_a_velocity_dict_gives_all_or_names_its_class():
    usgs_c = vantorik.toro_velocity("USGS C")
    expected, _ = vantorik.realise(SITE, seed=4, velocity="USGS C")
    for velocity in (usgs_c, {"site_class": "USGS C"}, {**usgs_c, "site_class": "USGS AB"}):
        real, _ = vantorik.realise(SITE, seed=4, velocity=velocity)
        assert np.array_equal(real.layers, expected.layers), velocity
    assert vantorik.toro_correlation(usgs_c, 5, 2) == vantorik.toro_correlation("USGS C", 5, 2)


# A study's counts are whole numbers: 1.9 realisations ran 1, "3" ran 3.
# The methods that iterate need curves: without them an iteration has
# nothing to iterate on. None is the one way to ask for every core.
STUDY_REFUSED = [
    (dict(realisations=1.9), TypeError, r"^realisations must be an integer of 1 or more, not float 1.9$", "a fraction"),
    (dict(realisations="3"), TypeError, r"^realisations must be an integer of 1 or more, not str '3'$", "text"),
    (dict(realisations=0), ValueError, r"^realisations must be an integer of 1 or more, not 0$", "none"),
    (dict(chunk=0), ValueError, r"^chunk must be an integer of 1 or more \(None: shrinking to the end\), not 0$",
     "an empty chunk"),
    (dict(threads=0), ValueError, r"^threads must be an integer of 1 or more \(None: every core\), not 0$",
     "0 for every core"),
    (dict(threads=2.0), TypeError, r"^threads must be an integer", "a float for threads"),
    (dict(method="iterate"), ValueError,
     r"^curves: the method 'iterate' iterates on the layers' curves, and none are given$", "iterate, no curves"),
    (dict(method="iterate+rvt"), ValueError, r"^curves: the method 'iterate\+rvt' iterates", "iterate+rvt, no curves"),
    (dict(method="eql-rvt"), ValueError, r"^curves: the method 'eql-rvt' iterates", "eql-rvt, no curves"),
]


@pytest.mark.parametrize("options, error, message", [pytest.param(o, e, m, id=why) for o, e, m, why in STUDY_REFUSED])
def test_a_study_refuses_what_it_would_run_otherwise(options, error, message):
    options = {"realisations": 2, **options}
    with pytest.raises(error, match=message):
        vantorik.study(SITE, **options)


def test_numpy_integers_are_counts():
    s = vantorik.study(SITE, np.int64(3), threads=np.int32(1), chunk=np.uint8(2), seed=np.int64(1), velocity="USGS C")
    assert len(s.outcomes) == 3 and s.failed == []


# A study's options out of range are refused up front, in the words
# vantorik.iterate and vantorik.rvt use for the same: before, every
# realisation failed and the study looked like any other.
SAME_WORDS = [
    ("iterate", dict(ratio=2), "a ratio above 1"),
    ("iterate", dict(max_passes=0), "no pass"),
    ("iterate", dict(tol=math.nan), "no tolerance"),
    ("iterate+rvt", dict(ratio=0), "a ratio of 0"),
    ("rvt", dict(duration=-1), "a negative duration"),
    ("iterate+rvt", dict(duration=math.nan), "no duration"),
    ("eql-rvt", dict(duration=0), "a duration of 0"),
]


@pytest.mark.parametrize("method, options", [pytest.param(m, o, id=why) for m, o, why in SAME_WORDS])
def test_a_study_refuses_bad_options_as_iterate_and_rvt_do(method, options):
    with pytest.raises(vantorik.UsageError) as study:
        vantorik.study(SITE, 2, method=method, curves=CURVES, **options)
    eql = {k: v for k, v in options.items() if k in ("ratio", "tol", "max_passes")}
    with pytest.raises(vantorik.UsageError) as alone:
        if eql:
            vantorik.iterate(SITE, CURVES, **eql)
        else:
            vantorik.rvt(SITE, **options)
    assert str(study.value) == str(alone.value)
