"""Curve models, randomised sites and studies from Python: the module passes
the library's numbers on as arrays; the physics is tested in C++."""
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


@pytest.mark.parametrize("call", [
    lambda: vantorik.darendeli([1e-4], ocr=0.5),
    lambda: vantorik.menq([1e-4], uniformity=0.5),
    lambda: vantorik.darendeli([0.0]),
    lambda: vantorik.darendeli_spread([0.5, 0.4], [0.01]),
])
def test_curve_model_faults_are_value_errors(call):
    with pytest.raises(ValueError):
        call()
