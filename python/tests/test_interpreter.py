"""The module is built for one interpreter: imported where it cannot work,
it says which interpreter that was instead of a bare import failure."""
import os
import pathlib
import shutil
import subprocess
import sys

import pytest

import vantorik

MODULE_DIR = pathlib.Path(vantorik.__file__).parent
# ctest runs the tests with the interpreter the module is built for.
BUILT_FOR = os.environ.get("VANTORIK_PYTHON", sys.executable)


def hide_numpy(tmp_path):
    # The interpreter the module is for, as though numpy were not installed.
    return "import sys; sys.modules['numpy'] = None; import vantorik", MODULE_DIR


def other_version(tmp_path):
    # What an interpreter of another version finds: the stand-in vantorik.py
    # alone, for it has no module file of its own tag.
    shutil.copy(MODULE_DIR / "vantorik.py", tmp_path)
    return "import vantorik", tmp_path


@pytest.mark.parametrize(
    "setup, says",
    [
        (hide_numpy, "cannot import numpy"),
        (other_version, "cannot load it"),
    ],
    ids=["numpy missing", "another interpreter"],
)
def test_an_import_that_cannot_work_names_the_interpreter_built_for(tmp_path, setup, says):
    code, path = setup(tmp_path)
    env = dict(os.environ, PYTHONPATH=str(path), PYTHONDONTWRITEBYTECODE="1")
    r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60, env=env,
                       cwd=tmp_path)
    assert r.returncode != 0
    last = r.stderr.strip().splitlines()[-1]
    assert last.startswith(f"ImportError: vantorik was built for {BUILT_FOR} (Python ")
    assert says in last
    assert f"Run Python as {BUILT_FOR}" in last
