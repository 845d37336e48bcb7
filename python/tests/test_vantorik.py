"""The Python module against closed forms, the program's own result files and
the built program itself, and against inputs that must not crash it.

Run by ctest with PYTHONPATH at the built module, VANTORIK_BIN the built
program and VANTORIK_SOURCE_DIR the source tree.
"""
import math
import os
import pathlib
import re
import subprocess

import numpy as np
import pytest

import vantorik

SOURCE = pathlib.Path(os.environ.get("VANTORIK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
PROGRAM = os.environ.get("VANTORIK_BIN")
EXAMPLES = sorted(p for p in (SOURCE / "examples").iterdir() if (p / "layer.csv").exists())
INPUTS = ("layer.csv", "S_AG.csv", "depth.csv")

UNIFORM_LAYERS = [[0, 1.8, 200, 1, 0.05], [20, 2.0, 400, 1, 0.02]]
FLAT_SPECTRUM = [[0.1, 6], [0.4, 6], [1.0, 6]]


def uniform(depths=(0, 5), **kw):
    return vantorik.Site(UNIFORM_LAYERS, FLAT_SPECTRUM, list(depths), **kw)


def inputs(folder):
    """The files the folder's result files come from: an iterated site's
    results are those of its converged profile, layer_eq.csv."""
    layer = folder / "layer_eq.csv"
    first = layer.read_bytes() if layer.exists() else (folder / "layer.csv").read_bytes()
    return [first] + [(folder / name).read_bytes() for name in INPUTS[1:]]


def example_site(folder, tmp_path):
    for name, data in zip(INPUTS, inputs(folder)):
        (tmp_path / name).write_bytes(data)
    return vantorik.read_site(tmp_path)


# ---------------------------------------------------------------------------
# The uniform layer on a base: every result has a closed form (H = 20 m,
# vs = 200 m/s, damping 0.05, a flat 6 m/s2 spectrum at the top of the base).


def test_uniform_site_closed_forms():
    r = vantorik.analyse(uniform(), nmode=3)
    k = np.array([1, 3, 5])
    np.testing.assert_allclose(r.frequency, k * 200 / 80, rtol=1e-12)
    np.testing.assert_allclose(r.period, 80 / (k * 200), rtol=1e-12)
    np.testing.assert_allclose(r.beta, 4 / (math.pi * k) * np.array([1, -1, 1]), rtol=1e-12)
    np.testing.assert_allclose(r.rme, 8 / (math.pi * k) ** 2, rtol=1e-12)
    np.testing.assert_allclose(r.damping, 0.05, rtol=1e-12)
    np.testing.assert_allclose(r.cd, 1, rtol=1e-12)
    np.testing.assert_allclose(r.absh, 1)
    np.testing.assert_allclose(r.s_ag, 6)
    np.testing.assert_allclose(r.s_db, 6 / (2 * math.pi * r.frequency) ** 2, rtol=1e-12)
    np.testing.assert_array_equal(r.depth, [0, 5])
    assert r.phi.shape == r.dphi.shape == r.gdphi.shape == (2, 3)
    np.testing.assert_allclose(r.phi[:, 0], [1, math.cos(math.pi * 5 / 40)], rtol=1e-12)
    np.testing.assert_allclose(r.dphi[1, :], -(math.pi * k / 40) * np.sin(math.pi * k * 5 / 40), rtol=1e-11)

    one = vantorik.analyse(uniform())
    w = 2 * math.pi * 2.5
    np.testing.assert_allclose(one.amax[0], 24 / math.pi, rtol=1e-12)
    np.testing.assert_allclose(one.vmax, one.amax / w, rtol=1e-12)
    np.testing.assert_allclose(one.dmax, one.amax / w**2, rtol=1e-12)
    np.testing.assert_allclose(one.stress[1], one.strain[1] * 1.8 * 200**2, rtol=1e-12)


def test_transfer_amplitude_of_the_uniform_column():
    # From the top of the base to the outcrop of the base: 1 at zero
    # frequency, the damped resonance at the natural frequency.
    at_outcrop = uniform(input_row=2)
    a = vantorik.transfer_amplitude(at_outcrop, [1e-9, 2.5])
    assert a.shape == (2,)
    assert a[0] == pytest.approx(1, abs=1e-9)
    assert a[1] > 5
    assert vantorik.transfer_amplitude(at_outcrop, 2.5) == a[1]
    np.testing.assert_array_equal(vantorik.transfer_amplitude(uniform(), [0.5, 2.5, 9.0]), 1)


# ---------------------------------------------------------------------------
# Every example site: the module's numbers and bytes are the program's.


def field(value, digits):
    """A value as the program prints it: 0.ddd..E+xx with the given digits."""
    if value == 0:
        return 0.0
    mantissa, exponent = f"{abs(value):.{digits - 1}e}".split("e")
    return float(f"{'-' if value < 0 else ''}0.{mantissa.replace('.', '')}e{int(exponent) + 1}")


def same_digits(value, printed):
    digits = len(printed.strip().lstrip("-").split("E")[0]) - 2
    return field(value, digits) == float(printed)


def mismatches(values, printed):
    return [(v, p) for v, p in zip(values, printed) if not same_digits(v, p)]


@pytest.mark.parametrize("folder", EXAMPLES, ids=lambda p: p.name)
def test_analyse_prints_what_the_program_wrote(folder, tmp_path):
    r = vantorik.analyse(example_site(folder, tmp_path))
    mode = [line.split(",") for line in (folder / "mode.csv").read_text().splitlines()]
    modal = {row[0]: row[1] for row in mode[:10]}
    for label, values in [("fs", r.frequency), ("Ts", r.period), ("h", r.damping), ("cD", r.cd),
                          ("beta", r.beta), ("rMe", r.rme), ("absH", r.absh), ("S_AG", r.s_ag),
                          ("S_DB", r.s_db)]:
        assert same_digits(values[0], modal[label]), label
    split = next(i for i in range(11, len(mode)) if mode[i][0] == "zo")
    phi, dphi = mode[11:split], mode[split + 1:]
    assert len(phi) == len(dphi) == len(r.depth)
    assert mismatches(r.depth, [row[0] for row in phi]) == []
    assert mismatches(r.phi[:, 0], [row[1] for row in phi]) == []
    assert mismatches(r.dphi[:, 0], [row[1] for row in dphi]) == []

    response = [line.split(",") for line in (folder / "response.csv").read_text().splitlines()[1:]]
    assert len(response) == len(r.depth)
    for column, values in enumerate([r.depth, r.amax, r.vmax, r.dmax, r.strain, r.stress]):
        assert mismatches(values, [row[column] for row in response]) == [], column


def run_program(tmp_path, files):
    for name, data in zip(INPUTS, files):
        (tmp_path / name).write_bytes(data)
    done = subprocess.run([PROGRAM], cwd=tmp_path, capture_output=True, timeout=60)
    result = {}
    for name in ("mode.csv", "response.csv"):
        path = tmp_path / name
        result[name] = path.read_bytes() if path.exists() else None
    return done, result


def assert_same_as_program(tmp_path, files):
    o = vantorik.run_files(*files)
    done, written = run_program(tmp_path, files)
    assert o.status == done.returncode
    assert o.console == done.stdout
    assert o.diagnostic == done.stderr.decode("utf-8", "replace").replace("vantorik: ", "")
    assert o.mode_csv == written["mode.csv"]
    assert o.response_csv == written["response.csv"]
    return o


needs_program = pytest.mark.skipif(not PROGRAM, reason="VANTORIK_BIN is not set")


@needs_program
@pytest.mark.parametrize("folder", EXAMPLES, ids=lambda p: p.name)
def test_run_files_is_the_program_on_every_example(folder, tmp_path):
    o = assert_same_as_program(tmp_path, inputs(folder))
    assert o.status == 0
    assert o.mode_csv == (folder / "mode.csv").read_bytes()
    assert o.response_csv == (folder / "response.csv").read_bytes()
    assert "計算完了" in o.console_text
    # The iterated example's converged profile strains its soft clay by 2 %.
    if folder.name == "eql":
        assert o.diagnostic.startswith("warning: response.csv: the largest peak shear strain, 0.020369 at depth 11")
    else:
        assert o.diagnostic == ""


LAYERS = b"0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n"
SPECTRUM = b"1,0\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n"
DEPTHS = b"0\r\n5\r\n"
FAULTS = {
    # why: a failed check stops with its console message and no files
    "overlapping layers": (b"0,1.8,200,1,0.05\r\n0,2,400,1,0.02\r\n", SPECTRUM, DEPTHS),
    "input row outside the site": (LAYERS, b"1,3\r\n0.1,6\r\n", DEPTHS),
    "no spectrum rows": (LAYERS, b"1,0\r\n", DEPTHS),
    # why: malformed text is a diagnostic naming file, line and value
    "a word for a number": (LAYERS, SPECTRUM, b"0\r\nfive\r\n"),
    "bytes that are not text": (b"\xff\xfe\x00\x81", SPECTRUM, DEPTHS),
    "empty files": (b"", b"", b""),
    # why: a velocity that is not a number leaves no natural frequency
    "nan velocity": (b"0,1.8,nan,1,0.05\r\n20,2.0,400,1,0.02\r\n", SPECTRUM, DEPTHS),
    # why: depths outside the column are dropped, not an error
    "depths outside the column": (LAYERS, SPECTRUM, b"-1\r\n0\r\n25\r\n"),
}


@needs_program
@pytest.mark.parametrize("files", FAULTS.values(), ids=FAULTS.keys())
def test_run_files_is_the_program_on_faulty_input(files, tmp_path):
    o = assert_same_as_program(tmp_path, files)
    assert isinstance(o.console_text, str) and isinstance(o.diagnostic, str)


# ---------------------------------------------------------------------------
# Exceptions and their texts


CHECKS = [
    # (layers, spectrum, input_row, message)
    (UNIFORM_LAYERS[:1] + [[0, 2, 400, 1, 0.02]], FLAT_SPECTRUM, 0,
     "エラー：層厚が零または負になっています\n 地層番号j=           1"),
    ([[1, 1.8, 200, 1, 0.05]] + UNIFORM_LAYERS[1:], FLAT_SPECTRUM, 0,
     "エラー：1層目の上面深度が0になっていません"),
    (np.empty((0, 5)), FLAT_SPECTRUM, 0, "エラー：1層目の上面深度が0になっていません"),
    (UNIFORM_LAYERS, [], 0, "エラー：加速度応答スペクトルが入力されていません"),
    (UNIFORM_LAYERS, [[0.4, 6], [0.1, 6]], 0,
     "エラー：固有周期が短周期側から順に入力されていません\n           1 ,           2 点目"),
    (UNIFORM_LAYERS, FLAT_SPECTRUM, 3, " fatal error!: inputlayerの設定が不適切です\n inputlayer =           3"),
    (UNIFORM_LAYERS, FLAT_SPECTRUM, -1, " fatal error!: inputlayerの設定が不適切です\n inputlayer =          -1"),
    ([[0, 1.8, np.nan, 1, 0.05], UNIFORM_LAYERS[1]], FLAT_SPECTRUM, 0, "エラー：固有振動数が見つかりません"),
]


@pytest.mark.parametrize("layers, spectrum, input_row, message", CHECKS)
def test_failed_check_raises_check_failed_with_the_console_message(layers, spectrum, input_row, message):
    site = vantorik.Site(layers, spectrum, [0], input_row=input_row)
    with pytest.raises(vantorik.CheckFailed) as e:
        vantorik.analyse(site)
    assert str(e.value) == message
    assert e.value.status == 3
    assert e.value.console == message.replace("\n", "\r\n").encode("cp932") + b"\r\n"
    assert isinstance(e.value, vantorik.Error)
    # The English line names the file the failed value belongs to.
    assert e.value.file in ("layer.csv", "S_AG.csv") and e.value.message.startswith(e.value.file)


def test_read_site_reports_the_readers_diagnostic(tmp_path):
    with pytest.raises(vantorik.InputError) as e:
        vantorik.read_site(tmp_path)
    assert e.value.status == 2
    assert str(e.value) == f"{tmp_path}/layer.csv: cannot open (No such file or directory)"

    (tmp_path / "layer.csv").write_bytes(LAYERS)
    (tmp_path / "S_AG.csv").write_bytes(b"1,0\r\n0.1,6\r\n0.4,x6\r\n")
    (tmp_path / "depth.csv").write_bytes(DEPTHS)
    with pytest.raises(vantorik.InputError) as e:
        vantorik.read_site(str(tmp_path))
    assert str(e.value) == 'S_AG.csv, line 3: bad real number in value 2 ("x6")'
    assert isinstance(e.value, vantorik.Error) and not isinstance(e.value, vantorik.CheckFailed)

    (tmp_path / "S_AG.csv").write_bytes(b"1,0\r\n0.4,6\r\n0.1,6\r\n")
    with pytest.raises(vantorik.CheckFailed, match="固有周期"):
        vantorik.read_site(tmp_path)


def test_read_site_gives_the_files_numbers():
    site = vantorik.read_site(SOURCE / "examples" / "outcrop")
    assert site.layers.shape == (4, 5)
    np.testing.assert_array_equal(site.layers[-1], [18, 2.1, 500, 1, 0.02])
    assert site.spectrum.shape == (13, 2) and list(site.spectrum[0]) == [0.03, 95]
    assert (site.scale, site.input_row) == (0.01, 2)
    np.testing.assert_array_equal(site.depths, np.arange(19))


BAD_ARGUMENTS = [
    # (layers, spectrum, depths, exception, text)
    ([[0, 1, 100, 1]], FLAT_SPECTRUM, [0], ValueError, r"layers must be a 2-D array of shape \(n, 5\), not of shape \(1, 4\)"),
    ([0, 1, 100, 1, 0], FLAT_SPECTRUM, [0], ValueError, r"layers must be a 2-D array of shape \(n, 5\), not of shape \(5,\)"),
    (UNIFORM_LAYERS, [[0.1, 6, 1]], [0], ValueError, r"spectrum must be a 2-D array of shape \(n, 2\)"),
    (UNIFORM_LAYERS, [[0.1, 6], [1]], [0], ValueError, r"spectrum cannot be made an array"),
    (UNIFORM_LAYERS, FLAT_SPECTRUM, [[0, 5]], ValueError, r"depths must be a 1-D array, not of shape \(1, 2\)"),
    (UNIFORM_LAYERS, FLAT_SPECTRUM, 5.0, ValueError, r"depths must be a 1-D array, not of shape \(\)"),
    ([["0", "1", "100", "1", "0"]], FLAT_SPECTRUM, [0], TypeError, r"layers must hold real numbers, not <U\d values"),
    (UNIFORM_LAYERS, None, [0], TypeError, r"spectrum must hold real numbers, not object values"),
    (UNIFORM_LAYERS, FLAT_SPECTRUM, [True, False], TypeError, r"depths must hold real numbers, not bool values"),
    (UNIFORM_LAYERS, FLAT_SPECTRUM, [1j], TypeError, r"depths must hold real numbers, not complex128 values"),
]


@pytest.mark.parametrize("layers, spectrum, depths, exception, text", BAD_ARGUMENTS)
def test_bad_shapes_and_types_are_refused_with_a_clear_text(layers, spectrum, depths, exception, text):
    with pytest.raises(exception, match=text):
        vantorik.Site(layers, spectrum, depths)


def test_bad_arguments_of_the_functions():
    with pytest.raises(ValueError, match="nmode"):
        vantorik.analyse(uniform(), nmode=0)
    with pytest.raises(ValueError, match="row outside the site"):
        vantorik.transfer_amplitude(uniform(input_row=3), [1.0])
    with pytest.raises(ValueError, match="frequencies must be a 1-D array"):
        vantorik.transfer_amplitude(uniform(), [[1.0]])
    with pytest.raises(TypeError, match="layer_csv must be the file's bytes .* not str"):
        vantorik.run_files("0,1,100,1,0", SPECTRUM, DEPTHS)
    assert vantorik.run_files(bytearray(LAYERS), memoryview(SPECTRUM), DEPTHS).status == 0
    released = memoryview(LAYERS)
    released.release()
    with pytest.raises(ValueError, match="released"):
        vantorik.run_files(released, SPECTRUM, DEPTHS)
    with pytest.raises(TypeError):
        vantorik.analyse("not a site")


# ---------------------------------------------------------------------------
# Inputs that must not crash the interpreter


def test_nan_inputs_give_numbers_or_an_error():
    nan = math.nan
    r = vantorik.analyse(vantorik.Site(UNIFORM_LAYERS, [[0.1, nan], [1.0, nan]], [0, 5]))
    assert np.isnan(r.amax).all()
    r = vantorik.analyse(uniform(depths=[nan, 0, nan, 5, -1, 21]))
    np.testing.assert_array_equal(r.depth, [0, 5])
    r = vantorik.analyse(vantorik.Site([[0, 1.8, 200, 1, nan], UNIFORM_LAYERS[1]], FLAT_SPECTRUM, [0]))
    assert np.isnan(r.damping[0])
    r = vantorik.analyse(uniform(scale=nan))
    assert np.isnan(r.amax).all()
    a = vantorik.transfer_amplitude(uniform(input_row=2), [0, -1, nan, math.inf, 1e300])
    assert a.shape == (5,)
    with pytest.raises(vantorik.CheckFailed):
        vantorik.analyse(vantorik.Site(np.full((3, 5), nan), np.full((2, 2), nan), [nan]))


def test_empty_arrays():
    r = vantorik.analyse(uniform(depths=[]))
    assert r.depth.shape == r.amax.shape == (0,)
    assert r.phi.shape == (0, 1)
    assert r.frequency[0] == pytest.approx(2.5)
    assert vantorik.transfer_amplitude(uniform(), []).shape == (0,)
    with pytest.raises(vantorik.CheckFailed):
        vantorik.analyse(vantorik.Site([], [], []))
    o = vantorik.run_files(b"", b"", b"")
    assert (o.status, o.mode_csv, o.response_csv) == (3, None, None)


def test_a_million_depths():
    depths = np.linspace(-1, 21, 1_000_000)
    r = vantorik.analyse(uniform(depths=depths), nmode=2)
    kept = depths[(depths >= 0) & (depths <= 20)]
    np.testing.assert_array_equal(r.depth, kept)
    assert r.phi.shape == (len(kept), 2)
    assert r.amax.shape == (len(kept),)
    np.testing.assert_allclose(r.phi[:, 0], np.cos(np.pi * kept / 40), atol=1e-12)


def test_results_are_read_only_and_sites_are_copies():
    layers = np.array(UNIFORM_LAYERS, dtype=float)
    site = vantorik.Site(layers, FLAT_SPECTRUM, np.array([0, 5], dtype=np.int32))
    layers[0, 2] = 1
    assert site.layers[0, 2] == 200
    r = vantorik.analyse(site)
    with pytest.raises(ValueError):
        r.amax[0] = 0
    assert "2 depth points" in repr(r) and "2 layer rows" in repr(site)


def test_objects_made_without_init_are_refused():
    # Site.__new__ alone makes an instance with no site in it.
    empty = vantorik.Site.__new__(vantorik.Site)
    for use in [lambda: vantorik.analyse(empty), lambda: empty.layers, lambda: repr(empty),
                lambda: vantorik.transfer_amplitude(empty, [1.0]), lambda: vantorik.rvt(empty),
                lambda: vantorik.iterate(empty, {})]:
        with pytest.raises(TypeError, match="made without its __init__"):
            use()
    for kind in [vantorik.Result, vantorik.RunOutcome, vantorik.Pass, vantorik.Iteration, vantorik.RvtResult]:
        with pytest.raises(TypeError):
            kind.__new__(kind)
        with pytest.raises(TypeError):
            kind()


def test_threads_analyse_side_by_side():
    # The analysis runs without the interpreter lock: threads must not share
    # anything that changes the numbers.
    from concurrent.futures import ThreadPoolExecutor

    sites = [vantorik.read_site(folder) for folder in EXAMPLES] * 8
    alone = [vantorik.analyse(site, nmode=2) for site in sites]
    with ThreadPoolExecutor(4) as pool:
        together = list(pool.map(lambda site: vantorik.analyse(site, nmode=2), sites))
    for a, b in zip(alone, together):
        np.testing.assert_array_equal(a.frequency, b.frequency)
        np.testing.assert_array_equal(a.stress, b.stress)


# ---------------------------------------------------------------------------
# Strain-compatible iteration and random-vibration analysis

EQL = SOURCE / "examples" / "eql"
TOOLS = pathlib.Path(PROGRAM).parent / "tools" if PROGRAM else None


def curve_table():
    rows = np.loadtxt(EQL / "curves.csv", delimiter=",")
    return {int(row): rows[rows[:, 0] == row, 1:] for row in np.unique(rows[:, 0])}


def test_iterate_converges_on_the_profile_vantorik_eql_wrote():
    site = vantorik.read_site(EQL)
    written = np.loadtxt(EQL / "layer_eq.csv", delimiter=",")
    table = curve_table()
    for curves in [(EQL / "curves.csv").read_bytes(), table, [table.get(row) for row in range(1, 12)]]:
        it = vantorik.iterate(site, curves)
        assert it.converged
        # layer_eq.csv holds the shortest text of every double: equal, not close.
        np.testing.assert_array_equal(it.site.layers, written)
    # As many passes as the program's console gives.
    console = (EQL / "console.txt").read_text()
    assert f"\nconverged on pass {len(it.passes)}:" in console
    first, last = it.passes[0], it.passes[-1]
    np.testing.assert_array_equal(first.site.layers, site.layers)
    np.testing.assert_array_equal(first.rows, np.arange(1, 10))
    assert last.max_change < 0.01 <= it.passes[-2].max_change
    np.testing.assert_array_equal(last.effective_strain, 0.65 * last.peak_strain)
    assert last.result.depth[0] == 0 and len(last.result.depth) == 10

    short = vantorik.iterate(site, table, ratio=0.5, tol=0.001, max_passes=2)
    assert (short.converged, len(short.passes)) == (False, 2)
    np.testing.assert_array_equal(short.site.layers, short.passes[-1].site.layers)


def test_iterate_rvt_follows_the_random_vibration_strains():
    site = vantorik.read_site(EQL)
    curves = (EQL / "curves.csv").read_bytes()
    it = vantorik.iterate(site, curves, method="rvt", duration=8, peak_factor="clh", modulus="kramer", max_passes=3)
    assert len(it.passes) == 3
    for p in it.passes:
        # The surface comes first, then the middle of every layer with a curve.
        np.testing.assert_array_equal(p.peak_strain, p.rvt.strain[1:])
        assert (p.rvt.duration, p.rvt.peak_factor) == (8, "clh")
    assert all(p.rvt is None for p in vantorik.iterate(site, curves, max_passes=2).passes)
    # The duration of a point source, as vantorik-eql --magnitude --distance takes it.
    source = vantorik.iterate(site, curves, method="rvt", magnitude=6.5, distance=20, max_passes=1)
    assert source.passes[0].rvt.duration == vantorik.rvt(site, magnitude=6.5, distance=20).duration


def test_rvt_modulus_conventions_change_the_peaks_of_a_damped_site():
    site = vantorik.read_site(EQL)
    seed = vantorik.rvt(site).surface_acceleration
    assert vantorik.rvt(site, modulus="seed").surface_acceleration == seed
    others = [vantorik.rvt(site, modulus=m).surface_acceleration for m in ["kramer", "udaka", "dormieux"]]
    assert all(a != seed for a in others)
    with pytest.raises(ValueError, match="modulus must be"):
        vantorik.rvt(site, modulus="hardin")


ITERATE_FAULTS = [
    # (curves, options, exception, text)
    ("curves", {}, TypeError, "curves must be the bytes of curves.csv"),
    # why: curves in memory pass the checks of curves.csv, naming the layer and the point
    ({0: [[1e-4, 1, 0.01]]}, {}, vantorik.CheckFailed,
     r"curves, layer 0, point 1: layer 0 is not a layer of layer.csv \(1 to 11\)"),
    ({12: [[1e-4, 1, 0.01]]}, {}, vantorik.CheckFailed, r"layer 12 is not a layer of layer.csv"),
    ({1: [[1e-3, 1, 0.01], [1e-4, 0.9, 0.02]]}, {}, vantorik.CheckFailed,
     r"curves, layer 1, point 2: strain 1e-04 of layer 1 does not exceed the strain 0.001 on point 1"),
    ({1: [[1e-4, 4, 0.01], [1e-3, 1, 0.02]]}, {}, vantorik.CheckFailed, r"curves, layer 1, point 1: G/G0 4 is outside"),
    ([[[1e-4, 1, 1.9], [1e-3, 1, 0.02]]], {}, vantorik.CheckFailed, r"curves, layer 1, point 1: damping 1.9 is outside"),
    ({1: [[1e-4, 1, 0.01]]}, {}, vantorik.CheckFailed, r"layer 1 has a single point"),
    ({1.0: [[1e-4, 1, 0.01]]}, {}, TypeError, r"keys must be layer rows \(int, from 1\), not float"),
    ({1: [[1e-3, 1]]}, {}, ValueError, r"curve of row 1 must be a 2-D array of shape \(n, 3\)"),
    ({1: [[1e-3, 1, 0.01]]}, {"ratio": 0}, ValueError, r"ratio must lie in \(0, 1\]"),
    ({1: [[1e-3, 1, 0.01]]}, {"tol": 1}, ValueError, r"tolerance must lie in \(0, 1\)"),
    ({1: [[1e-3, 1, 0.01]]}, {"max_passes": 0}, ValueError, "pass limit"),
    ({1: [[1e-3, 1, 0.01]]}, {"method": "fft"}, ValueError, "method must be 'pullback', 'rvt' or 'timeseries', not 'fft'"),
    # why: a method that takes a record but is not iterated is not offered
    ({1: [[1e-3, 1, 0.01]]}, {"method": "nonlinear"}, ValueError,
     "method must be 'pullback', 'rvt' or 'timeseries', not 'nonlinear'"),
    ({1: [[1e-3, 1, 0.01]]}, {"method": "timeseries"}, ValueError, "method 'timeseries' needs a motion"),
    ({1: [[1e-3, 1, 0.01]]}, {"input_row": 0}, ValueError, "motion and input_row go with method 'timeseries'"),
    ({1: [[1e-3, 1, 0.01]]}, {"method": "rvt", "modulus": "Seed"}, ValueError, "modulus must be 'seed', 'kramer'"),
    # why: an option of another method is refused, as vantorik-eql refuses it, never left unused
    ({1: [[1e-3, 1, 0.01]]}, {"modulus": "kramer"}, ValueError, "modulus goes with method 'rvt' or 'timeseries'"),
    ({1: [[1e-3, 1, 0.01]]}, {"duration": 5}, ValueError, "duration, magnitude, distance and peak_factor go with method 'rvt'"),
    ({1: [[1e-3, 1, 0.01]]}, {"method": "timeseries", "peak_factor": "clh"}, ValueError, "go with method 'rvt'"),
    ({1: [[1e-3, 1, 0.01]]}, {"method": "rvt", "magnitude": 6.5}, ValueError, "magnitude and distance go together"),
    ({1: [[1e-3, 1, 0.01]]}, {"method": "rvt", "magnitude": 11, "distance": 20}, ValueError,
     "the magnitude must lie from 1 to 10, not 11"),
    ({1: [[1e-3, 1, 0.01]]}, {"method": "rvt", "magnitude": 6, "distance": 1e308}, ValueError,
     "the distance must lie from 0 to 20000 km, not 1e\\+308"),
    (b"1,1e-3,x,0.01\r\n", {}, vantorik.InputError, r'curves.csv, line 1: bad real number in value 3 \("x"\)'),
    (b"1,1e-3,2,0.01\r\n1,1e-2,1,0.01\r\n", {}, vantorik.CheckFailed, r"curves.csv, line 1: G/G0 2 is outside \(0, 1\]"),
]


@pytest.mark.parametrize("curves, options, exception, text", ITERATE_FAULTS)
def test_iterate_refuses_bad_curves_and_options(curves, options, exception, text):
    with pytest.raises(exception, match=text):
        vantorik.iterate(vantorik.read_site(EQL), curves, **options)


@needs_program
@pytest.mark.parametrize("folder", EXAMPLES, ids=lambda p: p.name)
@pytest.mark.parametrize("peak_factor, source", [("vanmarcke", None), ("clh", None), ("vanmarcke", (6.5, 20))])
def test_rvt_prints_what_vantorik_rvt_wrote(folder, peak_factor, source, tmp_path):
    for name, data in zip(INPUTS, inputs(folder)):
        (tmp_path / name).write_bytes(data)
    # A duration, or that of a point source of a magnitude at a distance.
    given = ["--duration", "7.5"] if source is None else ["--magnitude", "6.5", "--distance", "20"]
    ran = subprocess.run([str(TOOLS / "vantorik-rvt"), *given, "--peak-factor", peak_factor],
                         cwd=tmp_path, check=True, capture_output=True, timeout=120)
    options = dict(duration=7.5) if source is None else dict(magnitude=source[0], distance=source[1])
    r = vantorik.rvt(vantorik.read_site(tmp_path), peak_factor=peak_factor, **options)
    assert r.peak_factor == peak_factor
    assert (r.duration == 7.5) == (source is None)
    rows = [line.split(",") for line in (tmp_path / "rvt.csv").read_text().splitlines()[1:]]
    for column, values in enumerate([r.depth, r.aabs, r.drel, r.strain, r.stress]):
        assert mismatches(values, [row[column] for row in rows]) == [], column
    rows = [line.split(",") for line in (tmp_path / "rvt_spectra.csv").read_text().splitlines()[1:]]
    for column, values in enumerate([r.period, r.design, r.input, r.basetop, r.surface]):
        assert mismatches(values, [row[column] for row in rows]) == [], column
    assert 0 <= r.misfit < 0.1
    # The match the console reports: rms, the largest misfit and its period.
    periods = len(vantorik.read_site(tmp_path).spectrum)
    assert (f"{100 * r.misfit:.2f} % rms over the {periods} design periods, "
            f"at most {100 * r.misfit_max:.2f} % (at {r.misfit_period:g} s)") in ran.stdout.decode()
    assert r.surface_acceleration == r.aabs[0]


def test_rvt_refuses_bad_options():
    site = uniform()
    with pytest.raises(ValueError, match="peak_factor must be 'vanmarcke' or 'clh', not 'max'"):
        vantorik.rvt(site, peak_factor="max")
    for duration in [0, -1, math.nan]:
        with pytest.raises(ValueError, match="duration"):
            vantorik.rvt(site, duration=duration)
    with pytest.raises(ValueError):
        vantorik.rvt(vantorik.Site(UNIFORM_LAYERS, [[0.1, 0], [1, 6]], [0]))
    with pytest.raises(ValueError, match="not both"):
        vantorik.rvt(site, 8, magnitude=6.5, distance=20)
    with pytest.raises(ValueError):
        vantorik.rvt(site, magnitude=6.5)
    # The magnitudes vantorik-rvt --magnitude takes, and no others.
    for magnitude in [0.5, 10.5]:
        with pytest.raises(ValueError, match="magnitude must lie from 1 to 10"):
            vantorik.rvt(site, magnitude=magnitude, distance=20)


# ---------------------------------------------------------------------------
# Warnings: the program's, as vantorik.VantorikWarning


PERCENT = "layer.csv, row 1, damping ratio: 5 is 1 or more: the ratio is a fraction (0.05 for 5 %)"


UNDAMPED = "layer.csv: no row has damping, so the random-vibration peaks depend on the frequency grid"


def every_method(site):
    """Every call of the module that analyses a site, by name."""
    curves = {1: [[1e-4, 1, 0.02], [1e-2, 0.5, 0.1]]}
    t = np.arange(200) * 0.01
    motion = vantorik.parse_motion("\n".join(str(x) for x in np.sin(2 * np.pi * 2 * t)).encode(), "m.txt", dt=0.01)
    return {
        "analyse": lambda: vantorik.analyse(site),
        "rvt": lambda: vantorik.rvt(site),
        "iterate": lambda: vantorik.iterate(site, curves),
        "iterate rvt": lambda: vantorik.iterate(site, curves, method="rvt"),
        "timeseries": lambda: vantorik.timeseries(site, motion),
    }


def test_the_site_warnings_come_from_every_method():
    # The same lines as the programs print (tests/warnings_test.cpp).
    percent = vantorik.Site([[0, 1.8, 200, 1, 5], [20, 2.0, 400, 1, 0.02]], FLAT_SPECTRUM, [0, 5])
    for name, call in every_method(percent).items():
        with pytest.warns(vantorik.VantorikWarning, match=re.escape(PERCENT)):
            call()
    assert issubclass(vantorik.VantorikWarning, UserWarning)
    # Without damping, the random-vibration analysis says its peaks follow the grid.
    still = vantorik.Site([[0, 1.8, 200, 1, 0], [20, 2.0, 400, 1, 0]], FLAT_SPECTRUM, [0, 5])
    for name, call in every_method(still).items():
        import warnings
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            call()
        said = [str(w.message) for w in seen if w.category is vantorik.VantorikWarning]
        assert (UNDAMPED in said) == (name in ("rvt", "iterate rvt")), (name, said)
    # A spike no stationary motion produces: the random-vibration analysis says
    # how poorly its motion matches, as vantorik-rvt does.
    spike = vantorik.Site([[0, 1.8, 200, 1, 0.05], [20, 2.0, 400, 1, 0.02]],
                          [[0.1, 0.5], [0.2, 50], [0.3, 0.5]], [0, 5])
    for name, call in every_method(spike).items():
        with warnings.catch_warnings(record=True) as seen:
            warnings.simplefilter("always")
            call()
        said = [str(w.message) for w in seen if w.category is vantorik.VantorikWarning]
        poor = any(s.startswith("the motion matches the design spectrum only within ") for s in said)
        assert poor == (name in ("rvt", "iterate rvt")), (name, said)


def test_iterate_accepts_numpy_integer_keys_and_warns_of_its_own():
    site = uniform()
    curve = [[1e-4, 1, 0.02], [1e-2, 0.5, 0.1]]
    a = vantorik.iterate(site, {np.int64(1): curve})
    b = vantorik.iterate(site, {1: curve})
    np.testing.assert_array_equal(a.site.layers, b.site.layers)
    with pytest.warns(vantorik.VantorikWarning, match="gives no layer a curve"):
        vantorik.iterate(site, {})
    with pytest.warns(vantorik.VantorikWarning, match="reaches strain 10, 1 or more"):
        vantorik.iterate(site, {1: [[0.01, 1, 0.02], [10, 0.5, 0.1]]})


def test_read_site_keeps_what_its_text_showed(tmp_path):
    (tmp_path / "layer.csv").write_bytes(b"0;1,8;200;1;0,05\r\n20;2;400;1;0,02\r\n")
    (tmp_path / "S_AG.csv").write_bytes(SPECTRUM)
    (tmp_path / "depth.csv").write_bytes(DEPTHS)
    site = vantorik.read_site(tmp_path)
    assert len(site.warnings) == 1 and "comma between digits among semicolons" in site.warnings[0]
    with pytest.warns(vantorik.VantorikWarning, match="among semicolons"):
        vantorik.analyse(site)


def test_a_path_with_a_nul_byte_is_a_value_error(tmp_path):
    with pytest.raises(ValueError, match="NUL"):
        vantorik.read_site(str(tmp_path) + "\0x")

