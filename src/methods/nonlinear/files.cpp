// The nonlinear analysis's result files and its console lines.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "core/diagnostic.h"
#include "core/failure.h"
#include "input/layer.h"
#include "input/reader.h"
#include "output/fields.h"
#include "output/table.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

std::string format_nl_csv(const NonlinearResult& r) {
  return detail::table(labels::nl_header, {&r.z, &r.aabs, &r.vrel, &r.drel, &r.strain, &r.stress});
}

std::string format_nl_spectra_csv(const NonlinearResult& r) {
  return detail::spectratable(r.period, r.design, r.input, r.basetop, r.surface);
}

std::string format_nl_surface_csv(const NonlinearResult& r) {
  return detail::table(labels::nl_surface_header,
                       {&r.time, &r.surface_acceleration, &r.basetop_acceleration, &r.input_acceleration});
}

std::string format_nl_loops_csv(const NonlinearResult& r) {
  if (r.loop_strain.size() != r.loop_rows.size() || r.loop_stress.size() != r.loop_rows.size())
    throw UsageError("vantorik: the loops of a nonlinear result do not match its loop rows");
  std::string out = "t";
  for (int row : r.loop_rows) out += ",gma(" + std::to_string(row) + "),tau(" + std::to_string(row) + ")";
  out += "\r\n";
  char field[sci_width];
  auto put = [&](double x) {
    sci13_6(field, x);
    out.append(field, sci_width);
    out += ',';
  };
  for (std::size_t i = 0; i < r.time.size(); ++i) {
    put(r.time[i]);
    for (std::size_t l = 0; l < r.loop_rows.size(); ++l) {
      put(i < r.loop_strain[l].size() ? r.loop_strain[l][i] : NAN);
      put(i < r.loop_stress[l].size() ? r.loop_stress[l][i] : NAN);
    }
    out += "\r\n";
  }
  return out;
}

std::string format_nl_layers_csv(const NonlinearResult& r) {
  std::vector<double> row, model, sub, g0, gref, h0, fitg, fitd, gmax, tmax, strength;
  std::vector<double> gr, s, t1, t2, t3, t5, p1, p2, p3;
  for (const LayerFit& f : r.layers) {
    row.push_back(f.row);
    const std::optional<SoilModel> m = layer_model(f);
    model.push_back(!m ? 0 : *m == SoilModel::gqh ? 2 : 1);
    sub.push_back(f.sublayers);
    g0.push_back(f.g0);
    gref.push_back(f.reference_strain);
    h0.push_back(f.small_damping);
    fitg.push_back(f.modulus_error);
    fitd.push_back(f.damping_error);
    gmax.push_back(f.max_strain);
    tmax.push_back(f.max_stress);
    strength.push_back(f.strength);
    // The parameters of the model the layer has; zeros for the others.
    const bool mkz = m == SoilModel::mkz, gqh = m == SoilModel::gqh;
    gr.push_back(mkz ? f.gr : 0);
    s.push_back(mkz ? f.s : 0);
    t1.push_back(gqh ? f.theta1 : 0);
    t2.push_back(gqh ? f.theta2 : 0);
    t3.push_back(gqh ? f.theta3 : 0);
    t5.push_back(gqh ? f.theta5 : 0);
    p1.push_back(f.nonlinear ? f.p1 : 0);
    p2.push_back(f.nonlinear ? f.p2 : 0);
    p3.push_back(f.nonlinear ? f.p3 : 0);
  }
  return detail::table(labels::nl_layers_header, {&row, &model, &sub, &g0, &gref, &h0, &fitg, &fitd, &gmax, &tmax,
                                                  &strength, &gr, &s, &t1, &t2, &t3, &t5, &p1, &p2, &p3});
}

TsTable parse_nl_csv(std::string_view bytes) {
  TsTable t;
  detail::readtable(bytes, files::nl, labels::nl_header, labels::ts_columns,
                    {&t.z, &t.aabs, &t.vrel, &t.drel, &t.strain, &t.stress});
  return t;
}

SpectraTable parse_nl_spectra_csv(std::string_view bytes) {
  SpectraTable t;
  detail::readspectra(bytes, files::nl_spectra, true, t.period, t.design, t.input, t.basetop, t.surface);
  return t;
}

namespace {

[[noreturn]] void badloops(std::int64_t line, std::string_view what, std::size_t value,
                           std::optional<std::string_view> text, std::string_view allowed) {
  throw InputError(exit_runtime, render({.file = files::nl_loops, .line = line, .what = what, .value = value,
                                         .text = text, .allowed = allowed}));
}

// The fields of a line, each without its spaces; the comma after the last
// field leaves no field of its own.
std::vector<std::string_view> fields(std::string_view line) {
  std::vector<std::string_view> out;
  while (!line.empty()) {
    const std::size_t comma = line.find(',');
    std::string_view f = line.substr(0, comma);
    while (!f.empty() && f.front() == ' ') f.remove_prefix(1);
    while (!f.empty() && f.back() == ' ') f.remove_suffix(1);
    out.push_back(f);
    if (comma == std::string_view::npos) break;
    line.remove_prefix(comma + 1);
  }
  if (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

}  // namespace

NlLoopsTable parse_nl_loops_csv(std::string_view bytes) {
  NlLoopsTable t;
  std::int64_t line = 0;
  std::size_t columns = 0;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view text = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    ++line;
    const std::vector<std::string_view> f = fields(text);
    if (line == 1) {
      // t, then gma(row),tau(row) per loop.
      if (f.empty() || f[0] != "t" || f.size() % 2 != 1)
        badloops(1, "not the header", 0, text, "t, then gma(row),tau(row) for each loop");
      for (std::size_t i = 1; i < f.size(); i += 2) {
        int row = 0;
        const std::string_view g = f[i];
        const auto res = g.size() > 5 ? std::from_chars(g.data() + 4, g.data() + g.size() - 1, row)
                                      : std::from_chars_result{g.data(), std::errc::invalid_argument};
        if (g.substr(0, 4) != "gma(" || g.back() != ')' || res.ec != std::errc() || res.ptr != g.data() + g.size() - 1 ||
            f[i + 1] != "tau(" + std::to_string(row) + ")")
          badloops(1, "not a loop's columns", i + 1, g, "gma(row),tau(row) of a layer row");
        t.rows.push_back(row);
      }
      columns = f.size();
      t.strain.resize(t.rows.size());
      t.stress.resize(t.rows.size());
      continue;
    }
    if (f.empty() && bytes.find_first_not_of("\r\n") == std::string_view::npos) break;
    if (f.size() != columns)
      badloops(line, "a row of " + std::to_string(f.size()) + " values", 0, std::nullopt,
               std::to_string(columns) + " values, as the header's columns");
    for (std::size_t i = 0; i < columns; ++i) {
      // The number syntax of every result file read back: the fields' own
      // three-digit exponents (0.100000-119) among it.
      double x = 0;
      if (!parsereal(f[i], x)) badloops(line, "bad real number", i + 1, f[i], "a number");
      if (i == 0)
        t.time.push_back(x);
      else
        (i % 2 == 1 ? t.strain : t.stress)[(i - 1) / 2].push_back(x);
    }
  }
  if (line == 0) badloops(0, "no header", 0, std::nullopt, "t, then gma(row),tau(row) for each loop");
  return t;
}

std::string nonlinear_console(const Record& record, const NonlinearResult& r) {
  std::string out = "vantorik-timeseries: nonlinear analysis of a recorded motion\n";
  out += record_console(record);
  char buf[512];
  out += r.input_row == 0 ? "input           within the column at the top of the base (a rigid base)\n"
         : r.input_row == r.base_row
             ? "input           at the outcrop of row " + std::to_string(r.input_row) + " (the base, an elastic base)\n"
             : "input           at the outcrop of row " + std::to_string(r.input_row) +
                   " (the rows above it on an elastic base of its own)\n";
  std::snprintf(buf, sizeof buf, "mesh            %d sublayers (fmax %g Hz), first mode %.4g Hz\n", r.sublayers, r.fmax,
                r.first_frequency);
  out += buf;
  std::snprintf(buf, sizeof buf,
                "steps           %lld of %.4g s over %.2f s, %lld of them from halving; at most %d iterations, "
                "largest residual %.3E\n",
                static_cast<long long>(r.steps), r.step, r.duration, static_cast<long long>(r.substeps),
                r.max_iterations, r.max_residual);
  out += buf;
  out += "\nlayer  model  sublayers  fit G/G0  fit damping  largest strain  largest stress\n";
  for (const LayerFit& f : r.layers) {
    const std::optional<SoilModel> m = layer_model(f);
    const char* model = m ? soil_model_name(*m) : "linear";
    std::snprintf(buf, sizeof buf, "%5d  %-6s %9d  %8.4f  %11.4f  %14.6E  %14.6E\n", f.row, model, f.sublayers,
                  f.modulus_error, f.damping_error, f.max_strain, f.max_stress);
    out += buf;
  }
  out += "\n";
  std::snprintf(buf, sizeof buf, "%-28s %13.6E\n", "input peak acceleration", record.peak);
  out += buf;
  std::snprintf(buf, sizeof buf, "%-28s %13.6E", "surface peak acceleration", r.surface_peak);
  out += buf;
  if (record.peak > 0) {
    std::snprintf(buf, sizeof buf, "  (%.2f times the input)", r.surface_peak / record.peak);
    out += buf;
  }
  out += "\n";
  std::snprintf(buf, sizeof buf, "%-28s %13.6E\n", "largest shear strain", r.max_strain);
  out += buf;
  return out;
}

CurvesOutcome strength_curves_folder(const std::string& folder, const CurvesOptions& curves,
                                     const NonlinearOptions& strengths) {
  CurvesOutcome out = curves_folder(folder, curves);
  if (out.status != exit_done || !out.curves_csv) return out;
  try {
    const std::vector<Layer> layers = readlayers(memoryinput(files::layer, readwhole(infolder(folder, files::layer))));
    const Curves given = parse_curves(*out.curves_csv, static_cast<int>(layers.size()) - 1);
    NonlinearOptions o = strengths;
    o.model = SoilModel::gqh;
    o.water_table = curves.water_table;
    const Curves corrected = strength_curves(layers, given, o);
    char buf[256];
    for (std::size_t i = 0; i < corrected.layer.size(); ++i) {
      const std::vector<CurvePoint>& a = given.layer[i];
      const std::vector<CurvePoint>& b = corrected.layer[i];
      if (a.empty() || a.back().modulus == b.back().modulus) continue;
      std::snprintf(buf, sizeof buf, "layer %zu: strength-corrected (GQ/H), G/G0 at strain %.3g %.4g instead of %.4g\n",
                    i + 1, b.back().strain, b.back().modulus, a.back().modulus);
      out.console += buf;
    }
    out.curves_csv = curves_text(corrected);
  } catch (...) {
    return detail::stopped<CurvesOutcome>();
  }
  return out;
}

}  // namespace vantorik
