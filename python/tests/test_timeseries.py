"""Recorded motions in Python: the record read as the program reads it, the
analysis's arrays the same numbers as the files vantorik-timeseries writes.
"""
import os
import pathlib

import numpy as np
import pytest

import vantorik

SOURCE = pathlib.Path(os.environ.get("VANTORIK_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
RECORD = SOURCE / "examples" / "timeseries" / "NIS090.AT2"
LAYERED = SOURCE / "examples" / "layered"


def test_read_motion_takes_the_record_in_g_to_m_per_s2():
    m = vantorik.read_motion(str(RECORD))
    assert m.format == "at2" and m.in_g
    assert m.dt == 0.01 and m.acceleration.shape == (4096,)
    assert m.scale == 9.80665
    assert m.peak == pytest.approx(np.abs(m.acceleration).max())
    assert not m.acceleration.flags.writeable
    assert vantorik.read_motion(str(RECORD), pga=1.0).peak == pytest.approx(1.0)


def test_parse_motion_faults_name_the_file_and_line():
    with pytest.raises(vantorik.InputError, match=r"r\.txt, line 2: value 1 \(\"nan\"\)"):
        vantorik.parse_motion(b"1\nnan\n", "r.txt", dt=0.01)
    with pytest.raises(ValueError):
        vantorik.read_motion(str(RECORD), scale=2, pga=1)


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
