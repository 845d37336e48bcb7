// The random-vibration analysis: vantorik.rvt.
#include "rvt.h"

#include <optional>
#include <utility>

#include "args.h"
#include "arrays.h"
#include "errors.h"

namespace vpy {

Rvt convert(vantorik::RvtResult&& r) {
  Rvt o;
  o.duration = r.duration;
  o.misfit = r.misfit;
  o.misfit_max = r.misfit_max;
  o.misfit_period = r.misfit_period;
  o.surface_acceleration = r.surface_acceleration;
  o.max_strain = r.max_strain;
  o.corrections = r.corrections;
  o.peak_factor = r.peak_factor;
  o.depth = array(std::move(r.z));
  o.aabs = array(std::move(r.aabs));
  o.drel = array(std::move(r.drel));
  o.strain = array(std::move(r.strain));
  o.stress = array(std::move(r.stress));
  o.period = array(std::move(r.period));
  o.design = array(std::move(r.design));
  o.input = array(std::move(r.input));
  o.basetop = array(std::move(r.basetop));
  o.surface = array(std::move(r.surface));
  return o;
}

void bind_rvt(py::module_& m) {
  // Random-vibration analysis.
  py::class_<Rvt>(m, "RvtResult", R"(What vantorik.rvt() finds; arrays are read-only.

Per depth point kept (depth): aabs (peak absolute acceleration), drel (peak
displacement relative to the top of the base), strain, stress.
5 %-damped spectra over period: design (the design spectrum, scaled), input
(of the compatible motion where the design spectrum is given), basetop (at
the top of the base), surface.
misfit: the rms relative misfit of the motion's spectrum against the design
spectrum at its periods, the achieved spectral match; misfit_max and
misfit_period: the largest misfit at one design period, and that period;
corrections: how many corrections of the motion it took.)")
      .def_readonly("duration", &Rvt::duration, "The duration used (s).")
      .def_readonly("peak_factor", &Rvt::peak_factor, "'vanmarcke' or 'clh'.")
      .def_readonly("misfit", &Rvt::misfit, "rms relative misfit of the input motion's spectrum to the design.")
      .def_readonly("misfit_max", &Rvt::misfit_max, "The largest relative misfit at one design period.")
      .def_readonly("misfit_period", &Rvt::misfit_period, "The design period (s) of the largest misfit.")
      .def_readonly("corrections", &Rvt::corrections, "Corrections of the motion made to reach the match.")
      .def_readonly("depth", &Rvt::depth, "The depths kept.")
      .def_readonly("aabs", &Rvt::aabs, "Peak absolute acceleration.")
      .def_readonly("drel", &Rvt::drel, "Peak displacement relative to the top of the base.")
      .def_readonly("strain", &Rvt::strain, "Peak shear strain.")
      .def_readonly("stress", &Rvt::stress, "Peak shear stress.")
      .def_readonly("period", &Rvt::period, "Periods of the spectra (s).")
      .def_readonly("design", &Rvt::design, "The design spectrum, scaled, log-log interpolated.")
      .def_readonly("input", &Rvt::input, "Spectrum of the compatible motion where the design is given.")
      .def_readonly("basetop", &Rvt::basetop, "Spectrum of the motion at the top of the base.")
      .def_readonly("surface", &Rvt::surface, "Spectrum of the surface motion.")
      .def_readonly("surface_acceleration", &Rvt::surface_acceleration, "Peak absolute acceleration at the surface.")
      .def_readonly("max_strain", &Rvt::max_strain, "The largest peak strain over the depth points.")
      .def("__repr__", [](const Rvt& r) {
        return "<vantorik.RvtResult: " + std::to_string(r.depth.size()) + " depth points, surface " +
               py::str(py::float_(r.surface_acceleration)).cast<std::string>() + ", misfit " +
               py::str(py::float_(r.misfit)).cast<std::string>() + ">";
      });

  m.def(
      "rvt",
      [](SiteArg site, MaybeNumber duration, Name peak_factor, Name modulus, MaybeNumber magnitude,
         MaybeNumber distance) {
        const vantorik::RvtOptions o =
            rvtoptions(duration.obj, peak_factor.obj, modulus.obj, magnitude.obj, distance.obj);
        vantorik::RvtResult r = released([&] { return vantorik::rvt(*site, o); });
        warn(r.warnings);
        return convert(std::move(r));
      },
      py::arg("site"), py::arg("duration") = py::none(), py::arg("peak_factor") = "vanmarcke", py::arg("modulus") = "seed",
      py::kw_only(), py::arg("magnitude") = py::none(), py::arg("distance") = py::none(),
      R"(The random-vibration analysis of a site, as vantorik-rvt makes it: a
Fourier amplitude spectrum compatible with the design spectrum, propagated
as up- and down-going waves through the column, peaks from a peak factor
('vanmarcke' or 'clh') over a duration (s, 10 unless given), or over the
duration of a point source of moment magnitude `magnitude` at `distance`
km, as vantorik-rvt --magnitude M --distance R. modulus: the complex modulus of
the soils, 'seed' G(1 + 2i xi), 'kramer' G(1 - xi^2 + 2i xi), 'udaka'
G(1 - 2 xi^2 + 2i xi sqrt(1 - xi^2)) or 'dormieux' G(sqrt(1 - 4 xi^2) + 2i xi). Returns a vantorik.RvtResult
with the per-depth peaks, the spectra and the spectral match. Raises
ValueError for options out of range or a site the waves cannot cross.)");

  no_constructor(m, "RvtResult");
}

}  // namespace vpy
