"""vantorik.study over a suite of records: every realisation under every
record, the realisations that did not converge left out of the statistics
unless asked for, the progress told, the warnings gathered."""
import pathlib

import numpy as np
import pytest

import vantorik

SUITE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "suite" / "site"


def suite_site():
    return vantorik.read_site(SUITE)


def motions(names=("NIS090", "LV3090")):
    return [vantorik.read_motion(SUITE / f"{n}.AT2") for n in names]


def test_each_record_runs_each_realisation_and_the_same_realisations():
    site, ms = suite_site(), motions()
    s = vantorik.study(site, 6, method="timeseries", seed=3, velocity="USGS D", motions=ms, threads=2, chunk=2)
    assert len(s.outcomes) == 12 and not s.failed
    assert [o["record"] for o in s.outcomes] == [0] * 6 + [1] * 6
    assert [o["realisation"] for o in s.outcomes] == list(range(6)) * 2
    # Realisation k is one site whatever the record: the same base and layers.
    assert [o["layers"] for o in s.outcomes[:6]] == [o["layers"] for o in s.outcomes[6:]]
    # A record alone gives the rows of that record, number for number.
    one = vantorik.study(site, 6, method="timeseries", seed=3, velocity="USGS D", motions=ms[1:], threads=1)
    np.testing.assert_array_equal(one.values["surface"], s.values["surface"][6:])
    assert s.median_surface.shape == s.period.shape and np.all(np.isfinite(s.median_surface))


def test_unconverged_realisations_are_left_out_unless_kept():
    site, curves = suite_site(), (SUITE / "curves.csv").read_bytes()
    args = dict(method="eql-timeseries", curves=curves, seed=1, velocity="USGS D", motions=motions(("NIS090",)),
                max_passes=3)
    s = vantorik.study(site, 8, **args)
    assert s.not_converged, "three passes leave some realisations short of convergence"
    rows = np.array(s.not_converged)
    assert np.all(np.isnan(s.values["surface"][rows]))
    kept = vantorik.study(site, 8, keep_unconverged=True, **args)
    assert kept.not_converged == s.not_converged
    assert np.all(np.isfinite(kept.values["surface"][rows]))
    assert not np.array_equal(kept.median_surface, s.median_surface)


def test_progress_is_told_and_warnings_are_gathered():
    site, curves = suite_site(), (SUITE / "curves.csv").read_bytes()
    told = []
    s = vantorik.study(site, 10, method="eql-timeseries", curves=curves, seed=1, velocity="USGS D",
                       motions=motions(("NIS090",)), chunk=3, threads=2, progress=lambda d, n: told.append((d, n)))
    assert told[-1] == (10, 10) and all(n == 10 for _, n in told)
    assert [d for d, _ in told] == sorted(d for d, _ in told)
    # Each warning said once with the rows that gave it, its numbers left out.
    assert s.warnings and all(isinstance(n, int) and 1 <= n <= 10 for n in s.warnings.values())
    assert all("#" in w for w in s.warnings)


@pytest.mark.parametrize("method, given, message", [
    ("timeseries", None, "needs motions"),        # a record's method without records
    ("analyse", [], "takes no motions"),          # records for a method that takes none
    ("timeseries", [], "one at least"),           # an empty suite
    ("timeseries", ["NIS090.AT2"], "vantorik.Motion"),  # a file name, not a record read
])
def test_motions_are_checked_before_anything_runs(method, given, message):
    with pytest.raises(ValueError, match=message):
        vantorik.study(suite_site(), 2, method=method, motions=given)


def test_suite_folder_gives_the_programs_files(tmp_path):
    # The library's suite: the files vantorik-suite writes, the statistics
    # beside them, on one thread as on several.
    for name in ("layer.csv", "S_AG.csv", "depth.csv", "curves.csv", "NIS090.AT2", "LV3090.AT2"):
        (tmp_path / name).write_bytes((SUITE / name).read_bytes())
    (tmp_path / "suite.csv").write_bytes(b"NIS090.AT2, target\r\nLV3090.AT2, 2\r\n")
    one = vantorik.suite_folder(tmp_path, threads=1, rvt=False)
    many = vantorik.suite_folder(tmp_path, rvt=False)
    assert one["status"] == 0 and one["files"] == many["files"]
    assert sorted(one["files"]) == sorted(
        [f"records/{r}/{f}" for r in ("NIS090", "LV3090") for f in ("ts.csv", "ts_spectra.csv", "ts_transfer.csv",
                                                                    "ts_surface.csv")]
        + ["suite_spectra.csv", "suite_profile.csv", "suite_records.csv"])
    assert [r["fitted"] for r in one["records"]] == [True, False] and one["records"][1]["factor"] == 2
    np.testing.assert_allclose(one["site"], one["target"] * one["ratio_mean"], rtol=1e-12)
    assert not list(tmp_path.glob("records"))  # nothing written
    with pytest.raises(TypeError, match="method"):
        vantorik.suite_folder(tmp_path, method=3)
    assert vantorik.suite_folder(tmp_path, method="rvt")["status"] == 2
