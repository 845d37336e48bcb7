"""Recorded motions in Python: the record read as the program reads it, the
analysis's arrays the same numbers as the files vantorik-timeseries writes.
"""
import os
import pathlib
import subprocess

import numpy as np
import pytest

import vantorik

SOURCE = pathlib.Path(os.environ.get("VANTORIK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
RECORD = SOURCE / "examples" / "timeseries" / "NIS090.AT2"
LAYERED = SOURCE / "examples" / "layered"
EQL = SOURCE / "examples" / "eql"
PROGRAM = os.environ.get("VANTORIK_BIN")


def test_read_motion_takes_the_record_in_g_to_m_per_s2():
    m = vantorik.read_motion(str(RECORD))
    assert m.format == "at2" and m.in_g
    assert m.dt == 0.01 and m.acceleration.shape == (4096,)
    assert m.scale == 9.80665
    assert m.peak == pytest.approx(np.abs(m.acceleration).max())
    assert not m.acceleration.flags.writeable
    assert vantorik.read_motion(str(RECORD), pga=1.0).peak == pytest.approx(1.0)
    # A path as read_site takes one.
    assert np.array_equal(vantorik.read_motion(RECORD).acceleration, m.acceleration)


def test_parse_motion_faults_name_the_file_and_line():
    with pytest.raises(vantorik.InputError, match=r"r\.txt, line 2: not a finite number in value 1 \(\"nan\"\)"):
        vantorik.parse_motion(b"1\nnan\n", "r.txt", dt=0.01)
    with pytest.raises(ValueError):
        vantorik.read_motion(str(RECORD), scale=2, pga=1)
    # The system would open the path only up to the NUL: another file.
    with pytest.raises(ValueError, match="NUL"):
        vantorik.read_motion(str(RECORD) + "\0.txt")


def test_timeseries_arrays_are_the_programs_numbers():
    site = vantorik.read_site(str(LAYERED))
    motion = vantorik.read_motion(str(RECORD))
    r = vantorik.timeseries(site, motion)
    assert r.input_row == len(site.layers)
    n = len(site.depths)
    for name in ("depth", "aabs", "vrel", "drel", "strain", "stress"):
        assert getattr(r, name).shape == (n,)
    for name in ("input", "basetop", "surface", "design"):
        assert getattr(r, name).shape == r.period.shape
    for name in ("input_acceleration", "surface_acceleration", "basetop_acceleration"):
        assert getattr(r, name).shape == (4096,)
    assert r.surface_peak == r.aabs[0]
    assert np.array_equal(r.input_acceleration, motion.acceleration)
    assert r.frequency.shape == r.ratio.shape == (r.window // 2,)
    # At the top of the base the record goes in within the column: a
    # different input, a different surface.
    within = vantorik.timeseries(site, motion, input_row=0)
    assert within.surface_peak != r.surface_peak
    with pytest.raises(ValueError):
        vantorik.timeseries(site, motion, input_row=len(site.layers) + 1)


@pytest.mark.skipif(not PROGRAM, reason="VANTORIK_BIN is not set")
def test_timeseries_modulus_is_the_programs(tmp_path):
    for name in ("layer.csv", "S_AG.csv", "depth.csv"):
        (tmp_path / name).write_bytes((LAYERED / name).read_bytes())
    tool = pathlib.Path(PROGRAM).parent / "tools" / "vantorik-timeseries"
    subprocess.run([str(tool), "--motion", str(RECORD), "--modulus", "kramer"], cwd=tmp_path, check=True,
                   capture_output=True, timeout=300)
    table = np.loadtxt(tmp_path / "ts.csv", delimiter=",", skiprows=1, usecols=range(6))
    site = vantorik.read_site(str(LAYERED))
    motion = vantorik.read_motion(str(RECORD))
    r = vantorik.timeseries(site, motion, modulus="kramer")
    # The file holds six digits of the same numbers.
    np.testing.assert_allclose(np.column_stack([r.depth, r.aabs, r.vrel, r.drel, r.strain, r.stress]), table,
                               rtol=1e-5, atol=0)
    assert r.surface_peak != vantorik.timeseries(site, motion).surface_peak
    with pytest.raises(ValueError, match="modulus"):
        vantorik.timeseries(site, motion, modulus="voigt")


@pytest.mark.skipif(not PROGRAM, reason="VANTORIK_BIN is not set")
def test_iterate_timeseries_gives_what_vantorik_eql_wrote(tmp_path):
    for name in ("layer.csv", "S_AG.csv", "depth.csv", "curves.csv"):
        (tmp_path / name).write_bytes((EQL / name).read_bytes())
    tool = pathlib.Path(PROGRAM).parent / "tools" / "vantorik-eql"
    subprocess.run([str(tool), "--method", "timeseries", "--motion", str(RECORD), "--input-row", "0",
                    "--modulus", "kramer"], cwd=tmp_path, check=True, capture_output=True, timeout=300)
    motion = vantorik.read_motion(str(RECORD))
    it = vantorik.iterate(vantorik.read_site(str(EQL)), (EQL / "curves.csv").read_bytes(), method="timeseries",
                          motion=motion, input_row=0, modulus="kramer")
    assert it.converged
    # The files hold the shortest text of every double: equal, not close.
    np.testing.assert_array_equal(it.site.layers, np.loadtxt(tmp_path / "layer_eq.csv", delimiter=","))
    table = np.loadtxt(tmp_path / "eql.csv", delimiter=",", skiprows=1)
    assert len(table) == len(it.passes) * len(it.passes[0].rows)
    np.testing.assert_array_equal(np.concatenate([p.peak_strain for p in it.passes]), table[:, 2])
    for p in it.passes:
        assert p.rvt is None and p.timeseries.input_row == 0 and p.timeseries.period.size == 0
        np.testing.assert_array_equal(p.peak_strain, p.timeseries.strain[1:])
        assert p.timeseries.surface_acceleration.shape == motion.acceleration.shape
