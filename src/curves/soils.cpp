// "soils.csv" and vantorik-curves in memory: a model and its parameters per
// layer of "layer.csv", the mean effective stress taken from the profile
// where it is not given, and the curves written as "curves.csv" for
// vantorik-eql.
#include <charconv>
#include <cmath>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/diagnostic.h"
#include "core/failure.h"
#include "input/layer.h"
#include "input/reader.h"
#include "core/stop.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace detail {

namespace {

std::string printed(double v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, res.ptr);
}

// A diagnostic of a line of soils.csv (0: the file as a whole).
std::string where(std::int64_t line, std::string_view what, std::size_t value = 0,
                  std::optional<std::string_view> text = {}, std::string_view allowed = {}) {
  return render({.file = files::soils, .line = line, .what = what, .value = value, .text = text, .allowed = allowed});
}

// A soil that cannot be used is a failed input check, like a bad row of
// "curves.csv": status 3, the message on the console.
[[noreturn]] void fault(const std::string& text) {
  CheckFailure f;
  f.check = Check::companion;
  f.file = files::soils;
  f.reason = text;
  throw checkfailed(f);
}

// A row that is not the file's syntax: status 2, as the record reader's faults.
[[noreturn]] void malformed(const std::string& message) { throw InputError(exit_runtime, message); }

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool wholenumber(std::string_view t, int& out) {
  auto res = std::from_chars(t.data(), t.data() + t.size(), out);
  return !t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size();
}

bool realnumber(std::string_view t, double& out) {
  auto res = std::from_chars(t.data(), t.data() + t.size(), out);
  return !t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size() && std::isfinite(out);
}

// A parameter of soils.csv: a number, or a word (the tables' choices).
struct Key {
  const char* name;
  double* value;
  std::string* word = nullptr;
  bool* given = nullptr;
};

}  // namespace

}  // namespace detail

SoilsTable parse_soils(std::string_view bytes, int nlayers) {
  using namespace detail;
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  SoilsTable table;
  const auto n = static_cast<std::size_t>(nlayers > 0 ? nlayers : 0);
  table.layer.resize(n);
  table.line.assign(n, 0);
  std::int64_t line = 0;
  while (!bytes.empty()) {
    ++line;
    std::size_t end = bytes.find('\n');
    std::string_view row = bytes.substr(0, end);
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    row = trimmed(row);
    if (row.empty() || row.front() == '#') continue;

    std::vector<std::string_view> fields;
    for (std::size_t from = 0;;) {
      const std::size_t comma = row.find(',', from);
      fields.push_back(trimmed(row.substr(from, comma == std::string_view::npos ? row.npos : comma - from)));
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    if (fields.size() < 2) malformed(where(line, "one field", 0, {}, "layer, model, parameters"));

    // "3" or "3-7": one layer, or the sublayers of one soil.
    int first = 0, last = 0;
    const std::string_view span = fields[0];
    const std::size_t dash = span.find('-');
    const bool ok = dash == std::string_view::npos
                        ? wholenumber(span, first) && (last = first, true)
                        : wholenumber(trimmed(span.substr(0, dash)), first) &&
                              wholenumber(trimmed(span.substr(dash + 1)), last);
    if (!ok) malformed(where(line, "bad layer", 1, span, "a layer number or a range like 2-5"));
    if (first < 1 || last > nlayers || last < first)
      fault(where(line, "no such layer", 1, span,
                  "layers among those of " + std::string(files::layer) + " (1 to " + std::to_string(nlayers) + ")"));

    Soil soil;
    soil.model = std::string(fields[1]);
    std::vector<Key> keys;
    if (soil.model == "darendeli") {
      keys = {{"pi", &soil.darendeli.plasticity},
              {"ocr", &soil.darendeli.ocr},
              {"stress", &soil.darendeli.stress},
              {"frequency", &soil.darendeli.frequency},
              {"cycles", &soil.darendeli.cycles}};
    } else if (soil.model == "menq") {
      keys = {{"cu", &soil.menq.uniformity},
              {"d50", &soil.menq.d50},
              {"stress", &soil.menq.stress},
              {"cycles", &soil.menq.cycles}};
    } else if (soil.model == "vucetic-dobry") {
      keys = {{"pi", &soil.plasticity}};
    } else if (soil.model == "seed-idriss-sand") {
      soil.choice = "mean";
      keys = {{"range", nullptr, &soil.choice}};
    } else if (soil.model == "idriss-1990") {
      soil.choice = "clay";
      keys = {{"soil", nullptr, &soil.choice}};
    } else if (soil.model == "epri") {
      keys = {{"pi", &soil.plasticity, nullptr, &soil.plasticity_given},
              {"depth", &soil.depth, nullptr, &soil.depth_given}};
    } else {
      fault(where(line, "unknown soil model", 2, soil.model,
                  "darendeli, menq, vucetic-dobry, seed-idriss-sand, idriss-1990 or epri"));
    }
    for (std::size_t k = 2; k < fields.size(); ++k) {
      const std::string_view f = fields[k];
      if (f.empty()) continue;
      const std::size_t eq = f.find('=');
      if (eq == std::string_view::npos)
        malformed(where(line, "bad parameter", k + 1, f, "name=value"));
      const std::string_view name = trimmed(f.substr(0, eq));
      const std::string_view text = trimmed(f.substr(eq + 1));
      Key* key = nullptr;
      for (Key& c : keys)
        if (name == c.name) key = &c;
      // A parameter given twice is refused: "pi=10, pi=50" is a slip, and
      // taking either value would hide it.
      for (std::size_t j = 2; j < k; ++j)
        if (key && trimmed(fields[j].substr(0, fields[j].find('='))) == name)
          fault(where(line, "parameter " + quoted(name) + " is given twice (" + quoted(fields[j]) + ", then " +
                                quoted(f) + "); give each parameter once"));
      if (!key) {
        std::string known;
        for (const Key& c : keys) known += std::string(known.empty() ? "" : ", ") + c.name;
        fault(where(line, "unknown parameter", k + 1, name, "one of " + soil.model + "'s (" + known + ")"));
      }
      if (key->word)
        *key->word = std::string(text);
      else if (!realnumber(text, *key->value))
        malformed(where(line, "bad real number for " + std::string(name), k + 1, text));
      if (key->given) *key->given = true;
      if (name == "stress") soil.stress_given = true;
    }
    if (soil.plasticity_given && soil.depth_given)
      fault(where(line, "epri takes pi (cohesive soils) or depth (cohesionless soils by depth range), not both"));
    // Out-of-range parameters are named now for what is given; a computed
    // stress or depth is checked when it is known.
    try {
      soil_curve(soil, {1e-4});
    } catch (const UsageError& e) {
      std::string cause = e.what();
      if (cause.starts_with("vantorik: ")) cause.erase(0, 10);
      fault(where(line, cause));
    }
    for (int layer = first; layer <= last; ++layer) {
      const auto i = static_cast<std::size_t>(layer - 1);
      if (table.line[i] != 0)
        fault(where(line, "layer " + std::to_string(layer) + " has a soil already, on line " +
                              std::to_string(table.line[i])));
      table.layer[i] = soil;
      table.line[i] = line;
    }
  }
  for (std::size_t i = 0; i < n; ++i)
    if (table.line[i] == 0)
      fault(where(0, "layer " + std::to_string(i + 1) + " of " + files::layer +
                         " has no soil; every layer above the base needs one"));
  return table;
}

std::vector<CurvePoint> soil_curve(const Soil& soil, const std::vector<double>& strains) {
  if (soil.model == "darendeli") return darendeli(soil.darendeli, strains);
  if (soil.model == "menq") return menq(soil.menq, strains);
  if (soil.model == "vucetic-dobry") return vucetic_dobry(soil.plasticity, strains);
  if (soil.model == "seed-idriss-sand") return seed_idriss_sand(soil.choice, strains);
  if (soil.model == "idriss-1990") return idriss_1990(soil.choice, strains);
  if (soil.model == "epri")
    return soil.plasticity_given ? epri_plasticity(soil.plasticity, strains) : epri_depth(soil.depth, strains);
  throw UsageError("vantorik: soil model " + quoted(soil.model) + " is not known");
}

namespace {

// The models whose curves depend on the stress, and the table picked by depth.
bool stressed(const Soil& soil) { return soil.model == "darendeli" || soil.model == "menq"; }
bool bydepth(const Soil& soil) { return soil.model == "epri" && !soil.plasticity_given; }

}  // namespace

std::vector<double> mean_effective_stress(const std::vector<Layer>& layers, const CurvesOptions& options) {
  if (!(options.k0 > 0) || !std::isfinite(options.k0))
    throw UsageError("vantorik: k0 must be a positive number");
  if (options.water_table && !(*options.water_table >= 0 && std::isfinite(*options.water_table)))
    throw UsageError("vantorik: the water table depth must be 0 or more");
  std::vector<double> out;
  double vertical = 0;  // total vertical stress at the top of the layer, kPa
  for (std::size_t i = 0; i + 1 < layers.size(); ++i) {
    const double h = layers[i + 1].top - layers[i].top;
    const double middle = layers[i].top + h / 2;
    const double total = vertical + layers[i].density * units::gravity * h / 2;
    const double water =
        options.water_table && middle > *options.water_table ? units::water * (middle - *options.water_table) : 0;
    out.push_back((total - water) * (1 + 2 * options.k0) / 3 / units::atmosphere);
    vertical += layers[i].density * units::gravity * h;
  }
  return out;
}

namespace {

// The depth of the middle of layer i (from 0) above the base.
double middle(const std::vector<Layer>& layers, std::size_t i) { return (layers[i].top + layers[i + 1].top) / 2; }

}  // namespace

Curves soil_curves(const std::vector<Layer>& layers, const SoilsTable& soils, const CurvesOptions& options) {
  if (options.points < 2) throw UsageError("vantorik: a curve needs 2 points or more");
  const std::vector<double> strains = log_strains(options.from, options.to, options.points);
  const std::vector<double> stress = mean_effective_stress(layers, options);
  Curves curves;
  for (std::size_t i = 0; i < soils.layer.size() && i < stress.size(); ++i) {
    Soil soil = soils.layer[i];
    if (!soil.stress_given) soil.darendeli.stress = soil.menq.stress = stress[i];
    if (bydepth(soil) && !soil.depth_given) soil.depth = middle(layers, i);
    try {
      curves.layer.push_back(soil_curve(soil, strains));
    } catch (const UsageError& e) {
      std::string cause = e.what();
      if (cause.starts_with("vantorik: ")) cause.erase(0, 10);
      const char* computed = stressed(soil) && !soil.stress_given ? " (the stress computed from the profile)"
                             : bydepth(soil) && !soil.depth_given ? " (the depth of the layer's middle)"
                                                                  : "";
      detail::fault(detail::where(soils.line[i], "layer " + std::to_string(i + 1) + ": " + cause + computed));
    }
  }
  return curves;
}

std::string curves_text(const Curves& curves) {
  std::string out;
  for (std::size_t i = 0; i < curves.layer.size(); ++i)
    for (std::size_t k = 0; k < curves.layer[i].size(); ++k) {
      if (k % 4096 == 0) interruption_point();
      const CurvePoint& p = curves.layer[i][k];
      out += std::to_string(i + 1) + "," + detail::printed(p.strain) + "," + detail::printed(p.modulus) + "," +
             detail::printed(p.damping) + "\r\n";
    }
  return out;
}

namespace {

std::vector<Layer> layerrows(std::string_view layer_csv) {
  std::vector<Layer> layers = readlayers(memoryinput(files::layer, layer_csv));
  checklayers(layers);
  return layers;
}

}  // namespace

CurvesOutcome curves_texts(std::string_view layer_csv, std::string_view soils_csv, const CurvesOptions& options) {
  CurvesOutcome out;
  try {
    const std::vector<Layer> layers = layerrows(layer_csv);
    const int nlayers = static_cast<int>(layers.size()) - 1;
    const SoilsTable soils = parse_soils(soils_csv, nlayers);
    const Curves curves = soil_curves(layers, soils, options);
    const std::vector<double> stress = mean_effective_stress(layers, options);
    for (std::size_t i = 0; i < curves.layer.size(); ++i) {
      const Soil& soil = soils.layer[i];
      std::string what;
      if (stressed(soil)) {
        const double sm = soil.stress_given ? (soil.model == "darendeli" ? soil.darendeli.stress : soil.menq.stress)
                                            : stress[i];
        what = "mean effective stress " + detail::printed(std::round(sm * 1000) / 1000) + " atm" +
               (soil.stress_given ? "" : " (computed)");
      } else if (bydepth(soil)) {
        const double depth = soil.depth_given ? soil.depth : middle(layers, i);
        what = "depth " + detail::printed(std::round(depth * 1000) / 1000) + " m" +
               (soil.depth_given ? "" : " (computed)") + ", range " + epri_depth_label(epri_depth_range(depth));
      } else if (soil.model == "seed-idriss-sand") {
        what = "range " + soil.choice;
      } else if (soil.model == "idriss-1990") {
        what = soil.choice;
      } else {
        what = "plasticity index " + detail::printed(soil.plasticity);
      }
      out.console += "layer " + std::to_string(i + 1) + ": " + soil.model + ", " + what + "\n";
    }
    out.curves_csv = curves_text(curves);
  } catch (...) {
    out = detail::stopped<CurvesOutcome>();
  }
  return out;
}

CurvesOutcome curves_folder(const std::string& folder, const CurvesOptions& options) {
  std::string texts[2];
  const char* names[2] = {files::layer, files::soils};
  try {
    for (int i = 0; i < 2; ++i) texts[i] = readwhole(infolder(folder, names[i]));
  } catch (...) {
    return detail::stopped<CurvesOutcome>();
  }
  return curves_texts(texts[0], texts[1], options);
}

}  // namespace vantorik
