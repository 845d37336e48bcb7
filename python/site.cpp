// The site and the pull-back analysis: vantorik.Site, read_site, analyse,
// transfer_amplitude and run_files.
#include "site.h"

#include <cstddef>
#include <limits>
#include <utility>
#include <vector>

#include "args.h"
#include "arrays.h"
#include "errors.h"

namespace vpy {

Analysis convert(vantorik::Result&& r) {
  Analysis a;
  const auto points = static_cast<py::ssize_t>(r.depth.size());
  a.nmode = r.nmode;
  a.frequency = array(std::move(r.frequency));
  a.period = array(std::move(r.period));
  a.damping = array(std::move(r.damping));
  a.cd = array(std::move(r.cd));
  a.beta = array(std::move(r.beta));
  a.rme = array(std::move(r.rme));
  a.absh = array(std::move(r.absh));
  a.s_ag = array(std::move(r.s_ag));
  a.s_db = array(std::move(r.s_db));
  a.depth = array(std::move(r.depth));
  a.phi = array(std::move(r.phi), {points, r.nmode});
  a.dphi = array(std::move(r.dphi), {points, r.nmode});
  a.gdphi = array(std::move(r.gdphi), {points, r.nmode});
  a.amax = array(std::move(r.amax));
  a.vmax = array(std::move(r.vmax));
  a.dmax = array(std::move(r.dmax));
  a.strain = array(std::move(r.strain));
  a.stress = array(std::move(r.stress));
  return a;
}

namespace {

py::array_t<double> rows(const vantorik::Site& site) {
  std::vector<double> v;
  v.reserve(site.layers.size() * 5);
  for (const auto& l : site.layers) v.insert(v.end(), {l.top, l.density, l.velocity, l.coefficient, l.damping});
  return array(std::move(v), {static_cast<py::ssize_t>(site.layers.size()), 5});
}

py::array_t<double> points(const vantorik::Site& site) {
  std::vector<double> v;
  v.reserve(site.spectrum.size() * 2);
  for (const auto& p : site.spectrum) v.insert(v.end(), {p.period, p.acceleration});
  return array(std::move(v), {static_cast<py::ssize_t>(site.spectrum.size()), 2});
}

}  // namespace

void bind_site(py::module_& m) {
  // Site.
  py::class_<vantorik::Site>(m, "Site", R"(A site: soil profile, design spectrum and output depths.

Site(layers, spectrum, depths, scale=1.0, input_row=0)

layers     (n, 5) array, one row per layer from the surface down, the last
           row the engineering base: top depth, density, shear-wave
           velocity, velocity coefficient (design velocity = coefficient x
           velocity), damping ratio (a fraction).
spectrum   (m, 2) array of the design acceleration response spectrum:
           period, acceleration, with increasing periods.
depths     1-D array of the depths where results are wanted; those outside
           the column are dropped by the analysis.
scale      factor applied to the accelerations of the spectrum.
input_row  where the spectrum is given: 0 at the top of the base, q at the
           outcrop of row q of layers (1 .. n).

Arrays of any real dtype are converted to float64; anything else is a
TypeError, a wrong shape a ValueError. The values themselves are checked by
vantorik.analyse(), as the program checks its input files.)")
      .def(py::init([](py::handle layers, py::handle spectrum, py::handle depths, Number scale, Integer input_row) {
             return makesite(layers, spectrum, depths, scale.obj, input_row.obj);
           }),
           py::arg("layers"), py::arg("spectrum"), py::arg("depths"),
           py::arg("scale") = 1.0, py::arg("input_row") = 0)
      .def_property_readonly("layers", [](SiteArg s) { return rows(*s); }, "The layer rows, an (n, 5) array (a copy).")
      .def_property_readonly("spectrum", [](SiteArg s) { return points(*s); }, "The spectrum rows as given, an (m, 2) array (a copy).")
      .def_property_readonly(
          "depths", [](SiteArg s) { return array(std::vector<double>((*s).depths)); },
          "The depths as given, a 1-D array (a copy).")
      .def_property_readonly(
          "scale", [](SiteArg s) { return (*s).scale; }, "The scale factor of the accelerations.")
      .def_property_readonly(
          "warnings", [](SiteArg a) { return (*a).warnings; },
          "What reading the files' text noticed (a decimal comma among semicolons); the methods warn of it.")
      .def_property_readonly(
          "input_row", [](SiteArg a) { return (*a).input_row; },
          "0: the spectrum is at the top of the base; q: at the outcrop of layer row q.")
      .def("__repr__", [](SiteArg a) {
        const vantorik::Site& s = *a;
        return "<vantorik.Site: " + std::to_string(s.layers.size()) + " layer rows, " +
               std::to_string(s.spectrum.size()) + " spectrum rows, " + std::to_string(s.depths.size()) +
               " depths, scale " + py::str(py::float_(s.scale)).cast<std::string>() + ", input row " +
               std::to_string(s.input_row) + ">";
      });

  // Result of analyse.
  py::class_<Analysis>(m, "Result", R"(What vantorik.analyse() finds; every array is read-only.

Per mode (one value per mode, 1-D arrays of length nmode): frequency,
period, damping, cd, beta, rme, absh, s_ag, s_db.
Per depth point kept (depth, 1-D): phi, dphi, gdphi as (points, nmode)
arrays, and amax, vmax, dmax, strain, stress as 1-D arrays.)")
      .def_readonly("nmode", &Analysis::nmode, "Number of modes.")
      .def_readonly("frequency", &Analysis::frequency, "Natural frequency of each mode (Hz).")
      .def_readonly("period", &Analysis::period, "Natural period, 1 / frequency (s).")
      .def_readonly("damping", &Analysis::damping, "Modal damping ratio.")
      .def_readonly("cd", &Analysis::cd, "Damping correction factor of the spectrum.")
      .def_readonly("beta", &Analysis::beta, "Participation factor.")
      .def_readonly("rme", &Analysis::rme, "Effective mass ratio.")
      .def_readonly("absh", &Analysis::absh,
                    "Transfer amplitude from the top of the base to the input outcrop (1 for input_row 0).")
      .def_readonly("s_ag", &Analysis::s_ag, "Input spectral acceleration at the natural period, scaled.")
      .def_readonly("s_db", &Analysis::s_db, "Spectral displacement at the top of the base.")
      .def_readonly("depth", &Analysis::depth, "The depths kept: those inside the column, in their order.")
      .def_readonly("phi", &Analysis::phi, "Mode shape, (points, nmode); 1 at the surface.")
      .def_readonly("dphi", &Analysis::dphi, "Slope of the mode shape, (points, nmode).")
      .def_readonly("gdphi", &Analysis::gdphi,
                    "Stress factor: slope times the shear modulus, (points, nmode).")
      .def_readonly("amax", &Analysis::amax, "Peak acceleration, modes combined.")
      .def_readonly("vmax", &Analysis::vmax, "Peak velocity, modes combined.")
      .def_readonly("dmax", &Analysis::dmax, "Peak displacement, modes combined.")
      .def_readonly("strain", &Analysis::strain, "Peak shear strain, modes combined.")
      .def_readonly("stress", &Analysis::stress, "Peak shear stress, modes combined.")
      .def("__repr__", [](const Analysis& a) {
        return "<vantorik.Result: " + std::to_string(a.nmode) + " mode(s), " +
               std::to_string(a.depth.size()) + " depth points, frequency " +
               py::repr(py::list(a.frequency)).cast<std::string>() + ">";
      });

  // Outcome of run_files.
  py::class_<vantorik::RunOutcome>(m, "RunOutcome", R"(What the program does in a folder holding three input files.)")
      .def_readonly("status", &vantorik::RunOutcome::status,
                    "Exit status: 0 done, 1 memory, 2 input or output fault, 3 failed check, 4 numbers not finite.")
      .def_property_readonly(
          "console", [](const vantorik::RunOutcome& o) { return py::bytes(o.console); },
          "The console as the program writes it: Shift_JIS bytes with CR LF line ends.")
      .def_property_readonly(
          "console_text",
          [](const vantorik::RunOutcome& o) {
            return py::bytes(o.console).attr("decode")("cp932", "replace").cast<py::str>();
          },
          "The console decoded from Shift_JIS (code page 932); line ends stay CR LF.")
      .def_property_readonly(
          "diagnostic", [](const vantorik::RunOutcome& o) { return text(o.diagnostic); },
          "Standard error without the program-name prefix, one line per diagnostic; '' if none.")
      .def_property_readonly(
          "mode_csv", [](const vantorik::RunOutcome& o) { return optionalbytes(o.mode_csv); },
          "The bytes of mode.csv, or None when the run does not write it.")
      .def_property_readonly(
          "response_csv", [](const vantorik::RunOutcome& o) { return optionalbytes(o.response_csv); },
          "The bytes of response.csv, or None when the run does not write it.")
      .def("__repr__", [](const vantorik::RunOutcome& o) {
        return "<vantorik.RunOutcome: status " + std::to_string(o.status) + ">";
      });

  m.def(
      "read_site",
      [](py::object folder) {
        const std::string p = path(folder, "folder");
        return released([&] { return vantorik::read_site(p); });
      },
      py::arg("folder"),
      R"(The site in a folder: layer.csv, S_AG.csv and depth.csv read by the
program's reader and checked as the program checks them. Raises InputError
for a missing or malformed file, CheckFailed for a failed check.)");

  m.def(
      "analyse",
      [](SiteArg site, Integer nmode) {
        // The library says which counts of modes it can take.
        const int n = static_cast<int>(integer(nmode.obj, "nmode", 1, std::numeric_limits<int>::max()));
        vantorik::Result r = released([&] { return vantorik::analyse(*site, n); });
        warn(r.warnings);
        return convert(std::move(r));
      },
      py::arg("site"), py::arg("nmode") = 1,
      R"(The analysis of a site with nmode modes (1 or more): the program's input
checks, the natural frequencies, modal quantities, pull-back and peak
response at the depths kept. Returns a vantorik.Result. Raises CheckFailed
for a failed check or no natural frequency found, ValueError for nmode < 1.
With nmode=1 the numbers are those the program writes.)");

  m.def(
      "transfer_amplitude",
      [](SiteArg site, py::object frequencies) -> py::object {
        const bool scalar = py::array(py::module_::import("numpy").attr("asarray")(frequencies)).ndim() == 0;
        auto f = scalar ? numbers(py::make_tuple(frequencies), "frequencies", 1)
                        : numbers(frequencies, "frequencies", 1);
        std::vector<double> a(static_cast<std::size_t>(f.size()));
        const double* in = f.data();
        released([&] {
          for (std::size_t i = 0; i < a.size(); ++i) {
            if (i % 4096 == 0) vantorik::interruption_point();
            a[i] = vantorik::transfer_amplitude(*site, (*site).input_row, in[i]);
          }
        });
        if (scalar) return py::float_(a[0]);
        return array(std::move(a));
      },
      py::arg("site"), py::arg("frequencies"),
      R"(The transfer amplitude from the motion at the top of the base to the
outcrop motion of the site's input row, by damped multiple reflection
through the column, at each frequency (Hz) of a 1-D array (or one number).
It is 1 for input_row 0. Raises ValueError for an input row outside the site,
CheckFailed for layers that fail the program's checks.)");

  m.def(
      "run_files",
      [](py::object layer_csv, py::object s_ag_csv, py::object depth_csv) {
        const std::string l = filebytes(layer_csv, "layer_csv");
        const std::string s = filebytes(s_ag_csv, "s_ag_csv");
        const std::string d = filebytes(depth_csv, "depth_csv");
        return released([&] { return vantorik::run_texts(l, s, d); });
      },
      py::arg("layer_csv"), py::arg("s_ag_csv"), py::arg("depth_csv"),
      R"(The whole program run in memory on the bytes of layer.csv, S_AG.csv and
depth.csv. Returns a vantorik.RunOutcome: the same exit status, console,
diagnostic and result files as the program run in a folder holding these
files. Never raises for the files' contents.)");

  for (const char* name : {"Result", "RunOutcome"}) no_constructor(m, name);
}

}  // namespace vpy
