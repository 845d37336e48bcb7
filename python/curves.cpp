// Soil models: the published curve sets, their spread, and vantorik-curves
// in memory. Everything here converts; the numbers come from the library.
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "arrays.h"
#include "errors.h"

namespace vpy {

namespace {

py::tuple curvearrays(const std::vector<vantorik::CurvePoint>& curve) {
  std::vector<double> g, d;
  g.reserve(curve.size());
  d.reserve(curve.size());
  for (const auto& c : curve) {
    g.push_back(c.modulus);
    d.push_back(c.damping);
  }
  return py::make_tuple(array(std::move(g)), array(std::move(d)));
}

std::vector<double> strainlist(py::handle strains) {
  const auto a = numbers(strains, "strains", 1);
  return std::vector<double>(a.data(), a.data() + a.size());
}

}  // namespace

void bind_curves(py::module_& m) {
  m.def(
      "log_strains",
      [](Number from, Number to, Integer points) {
        const int n = static_cast<int>(
            integer(points.obj, "points", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        return array(vantorik::log_strains(real(from.obj, "start"), real(to.obj, "stop"), n));
      },
      py::arg("start") = 1e-6, py::arg("stop") = 1e-1, py::arg("points") = 50,
      "points strains (fractions) from start to stop, evenly spaced in their logarithm.");
  m.def(
      "darendeli",
      [](py::object strains, Number plasticity, Number ocr, Number stress, Number frequency, Number cycles) {
        const vantorik::DarendeliSoil soil{real(plasticity.obj, "plasticity"), real(ocr.obj, "ocr"),
                                           real(stress.obj, "stress"), real(frequency.obj, "frequency"),
                                           real(cycles.obj, "cycles")};
        const auto s = strainlist(strains);
        return curvearrays(vantorik::darendeli(soil, s));
      },
      py::arg("strains"), py::arg("plasticity") = 0.0, py::arg("ocr") = 1.0, py::arg("stress") = 1.0,
      py::arg("frequency") = 1.0, py::arg("cycles") = 10.0,
      R"(Darendeli (2001) curves at the given strains (fractions): plasticity index
(percent), over-consolidation ratio, mean effective stress (atm), frequency
(Hz), number of cycles. Returns (G/G0, damping) as arrays, damping a
fraction with its small-strain value included. ValueError for a parameter
outside its range.)");
  m.def(
      "menq",
      [](py::object strains, Number uniformity, Number d50, Number stress, Number cycles) {
        const vantorik::MenqSoil soil{real(uniformity.obj, "uniformity"), real(d50.obj, "d50"),
                                      real(stress.obj, "stress"), real(cycles.obj, "cycles")};
        const auto s = strainlist(strains);
        return curvearrays(vantorik::menq(soil, s));
      },
      py::arg("strains"), py::arg("uniformity") = 1.5, py::arg("d50") = 0.5, py::arg("stress") = 1.0,
      py::arg("cycles") = 10.0,
      R"(Menq (2003) curves of a granular soil at the given strains (fractions):
uniformity coefficient Cu, mean grain size D50 (mm), mean effective stress
(atm), number of cycles. Returns (G/G0, damping) as arrays.)");
  m.def(
      "seed_idriss",
      [](py::object strains, Name range) {
        const std::string r = text_of(range.obj, "range");
        return curvearrays(vantorik::seed_idriss_sand(r, strainlist(strains)));
      },
      py::arg("strains"), py::arg("range") = "mean",
      R"(Seed and Idriss (1970) sand curves at the given strains (fractions): range
'mean', or 'upper' (upper G/G0 with the lower damping). Returns (G/G0,
damping) as arrays. 'lower' is not carried by the source: ValueError.)");
  m.def(
      "vucetic_dobry",
      [](py::object strains, Number plasticity) {
        const double pi = real(plasticity.obj, "plasticity");
        return curvearrays(vantorik::vucetic_dobry(pi, strainlist(strains)));
      },
      py::arg("strains"), py::arg("plasticity") = 0.0,
      R"(Vucetic and Dobry (1991) curves at the given strains (fractions) for a
plasticity index 0 to 200 (linear between the published indices). Returns
(G/G0, damping) as arrays.)");
  m.def(
      "idriss",
      [](py::object strains, Name soil) {
        const std::string s = text_of(soil.obj, "soil");
        return curvearrays(vantorik::idriss_1990(s, strainlist(strains)));
      },
      py::arg("strains"), py::arg("soil") = "clay",
      R"(Idriss (1990) curves at the given strains (fractions): soil 'clay' or
'sand'. Returns (G/G0, damping) as arrays.)");
  m.def(
      "epri",
      [](py::object strains, MaybeNumber plasticity, MaybeNumber depth) {
        const auto pi = maybe_real(plasticity.obj, "plasticity");
        const auto z = maybe_real(depth.obj, "depth");
        if (pi.has_value() == z.has_value())
          throw py::value_error("epri takes plasticity (cohesive soils) or depth (m, cohesionless soils), one of them");
        const auto s = strainlist(strains);
        return curvearrays(pi ? vantorik::epri_plasticity(*pi, s) : vantorik::epri_depth(*z, s));
      },
      py::arg("strains"), py::kw_only(), py::arg("plasticity") = py::none(), py::arg("depth") = py::none(),
      R"(EPRI (1993) curves at the given strains (fractions): by plasticity index
10 to 70 (linear between the published 10, 30, 50, 70), or by the depth (m)
of the layer's middle, which picks the published depth range. Returns
(G/G0, damping) as arrays.)");
  m.def(
      "darendeli_spread",
      [](py::object modulus, py::object damping) {
        const auto g = numbers(modulus, "modulus", 1);
        const auto d = numbers(damping, "damping", 1);
        if (g.size() != d.size()) throw py::value_error("modulus and damping must have the same length");
        std::vector<vantorik::CurvePoint> curve;
        for (py::ssize_t i = 0; i < g.size(); ++i) curve.push_back({1.0, g.data()[i], d.data()[i]});
        auto s = vantorik::darendeli_spread(curve);
        return py::make_tuple(array(std::move(s.modulus)), array(std::move(s.damping)));
      },
      py::arg("modulus"), py::arg("damping"),
      R"(Darendeli's (2001) standard deviations of G/G0 and of damping (a fraction)
at each point. ValueError for a G/G0 outside [0, 1] or a damping outside
[0, 1), naming the point.)");

  m.def(
      "curves_files",
      [](py::object layer_csv, py::object soils_csv, Integer points, MaybeNumber water_table, Number k0) {
        const std::string l = filebytes(layer_csv, "layer_csv");
        const std::string so = filebytes(soils_csv, "soils_csv");
        // The values are checked by the run, as vantorik-curves checks them.
        vantorik::CurvesOptions o;
        o.points = static_cast<int>(
            integer(points.obj, "points", std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
        o.water_table = maybe_real(water_table.obj, "water_table");
        o.k0 = real(k0.obj, "k0");
        vantorik::CurvesOutcome out = released([&] { return vantorik::curves_texts(l, so, o); });
        py::dict d;
        d["status"] = out.status;
        d["console"] = text(out.console);
        d["diagnostic"] = text(out.diagnostic);
        d["curves_csv"] = optionalbytes(out.curves_csv);
        return d;
      },
      py::arg("layer_csv"), py::arg("soils_csv"), py::arg("points") = 50, py::arg("water_table") = py::none(),
      py::arg("k0") = 0.5,
      R"(vantorik-curves in memory on the bytes of layer.csv and soils.csv: a dict
of status, console, diagnostic and curves_csv (the bytes of curves.csv, or
None when the run fails), as the program gives them.)");
}

}  // namespace vpy
