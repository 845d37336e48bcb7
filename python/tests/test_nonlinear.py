# vantorik.nonlinear: the library's nonlinear analysis handed to numpy, its
# arguments checked before any work.
import os
import pathlib
import subprocess

import numpy as np
import pytest

import vantorik

SOURCE = pathlib.Path(os.environ.get("VANTORIK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
RECORD = SOURCE / "examples" / "timeseries" / "NIS090.AT2"
EQL = SOURCE / "examples" / "eql"
PROGRAM = os.environ.get("VANTORIK_BIN")


@pytest.fixture(scope="module")
def small():
    # The record at a tenth of its peak: a run of a second or so.
    site = vantorik.read_site(str(EQL))
    motion = vantorik.read_motion(str(RECORD), pga=0.49)
    return site, (EQL / "curves.csv").read_bytes(), motion


def test_nonlinear_arrays_have_their_shapes(small):
    site, curves, motion = small
    r = vantorik.nonlinear(site, curves, motion, loops=[3, 9])
    n = len(site.depths)
    for name in ("depth", "aabs", "vrel", "drel", "strain", "stress"):
        assert getattr(r, name).shape == (n,)
    for name in ("input", "basetop", "surface", "design"):
        assert getattr(r, name).shape == r.period.shape
    samples = motion.acceleration.shape[0]
    for name in ("time", "input_acceleration", "surface_acceleration", "basetop_acceleration"):
        assert getattr(r, name).shape == (samples,)
    assert list(r.loop_rows) == [3, 9]
    assert r.loop_strain.shape == r.loop_stress.shape == (2, samples)
    layers = len(site.layers) - 1
    assert len(r.models) == layers and set(r.models) <= {"linear", "mkz"}
    for name in ("layer_sublayers", "g0", "reference_strain", "modulus_error", "layer_max_strain", "strength"):
        assert getattr(r, name).shape == (layers,)
    assert r.surface_peak == pytest.approx(r.aabs[0], rel=1e-12)
    assert np.array_equal(r.input_acceleration, motion.acceleration)
    assert not r.aabs.flags.writeable


def test_nonlinear_gqh_keeps_within_its_strength(small):
    site, curves, motion = small
    layers = len(site.layers) - 1
    r = vantorik.nonlinear(site, curves, motion, model="gqh", strength=[30.0] * layers)
    assert set(r.models) <= {"linear", "gqh"}
    nl = [i for i, m in enumerate(r.models) if m == "gqh"]
    assert np.all(r.layer_max_stress[nl] <= r.strength[nl] * (1 + 1e-9))


def test_nonlinear_at_an_inner_outcrop_keeps_the_rows_above_it(small):
    # The library's run at the outcrop of row 6 (top at 11 m), its depths
    # and layers handed on as they are: those above the row, the rest told.
    site, curves, motion = small
    with pytest.warns(vantorik.VantorikWarning, match="depths dropped, below the top of row 6"):
        r = vantorik.nonlinear(site, curves, motion, input_row=6)
    assert r.input_row == 6
    assert list(r.depth) == [z for z in site.depths if z <= 11]
    assert len(r.models) == 5


@pytest.mark.parametrize("options, exception, text", [
    # Each argument refused by its name before the analysis runs.
    ({"model": "iwan"}, ValueError, "model must be 'mkz' or 'gqh', not 'iwan'"),
    ({"unloading": "pyke"}, ValueError, "unloading must be 'masing' or 'mrdf'"),
    ({"damping": 0.05}, TypeError, "damping"),
    ({"fmax": float("nan")}, ValueError, "fmax"),
    ({"loops": "3"}, TypeError, "loops must be a sequence"),
    ({"loops": [0]}, ValueError, "loops"),
    ({"strength": [[1.0]]}, ValueError, "strength"),
    # The library's own refusals, as its exceptions.
    ({"strength": [20.0]}, ValueError, "GQ/H's"),
    ({"input_row": 1}, ValueError, "the outcrop of the first row is the surface itself"),
])
def test_nonlinear_refuses_bad_arguments(small, options, exception, text):
    site, curves, motion = small
    with pytest.raises(exception, match=text):
        vantorik.nonlinear(site, curves, motion, **options)


@pytest.mark.skipif(not PROGRAM, reason="VANTORIK_BIN is not set")
def test_nonlinear_arrays_are_the_programs_numbers(tmp_path, small):
    site, curves, motion = small
    for name in ("layer.csv", "S_AG.csv", "depth.csv", "curves.csv"):
        (tmp_path / name).write_bytes((EQL / name).read_bytes())
    tool = pathlib.Path(PROGRAM).parent / "tools" / "vantorik-timeseries"
    subprocess.run([str(tool), "--method", "nonlinear", "--motion", str(RECORD), "--pga", "0.49", "--loops", "3"],
                   cwd=tmp_path, check=True, capture_output=True, timeout=300)
    r = vantorik.nonlinear(site, curves, motion, loops=[3])
    table = np.loadtxt(tmp_path / "nl.csv", delimiter=",", skiprows=1, usecols=range(6))
    # The file holds seven digits of the same numbers.
    np.testing.assert_allclose(np.column_stack([r.depth, r.aabs, r.vrel, r.drel, r.strain, r.stress]), table,
                               rtol=1e-5, atol=0)
    loops = np.loadtxt(tmp_path / "nl_loops.csv", delimiter=",", skiprows=1, usecols=range(3))
    np.testing.assert_allclose(loops[:, 1], r.loop_strain[0], rtol=1e-5, atol=1e-12)
