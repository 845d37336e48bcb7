// The nonlinear analysis as a method of the registry: its own options read
// from the programs' words, the curves it fits its soils to, the record, and
// its run as vantorik-timeseries --method nonlinear gives it.
#include <charconv>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic.h"
#include "core/failure.h"
#include "methods/method.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

namespace {

// One option of the method's own: its name, what it allows, and how its
// text goes into the analysis's options (false: refused).
struct Own {
  const char* name;
  const char* expected;
  std::function<bool(std::string_view, NonlinearOptions&)> read;
};

bool number(std::string_view t, double& x) {
  const auto res = std::from_chars(t.data(), t.data() + t.size(), x);
  return !t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size() && std::isfinite(x);
}

bool whole(std::string_view t, int& x) {
  const auto res = std::from_chars(t.data(), t.data() + t.size(), x);
  return !t.empty() && res.ec == std::errc() && res.ptr == t.data() + t.size();
}

// The comma-separated items of a list ("20,20,35"), each read by one; false
// for an empty list or item, or one refused.
template <class T>
bool list(std::string_view v, std::vector<T>& out, const std::function<bool(std::string_view, T&)>& one) {
  std::vector<T> items;
  while (true) {
    const std::size_t comma = v.find(',');
    T x{};
    if (!one(v.substr(0, comma), x)) return false;
    items.push_back(x);
    if (comma == std::string_view::npos) break;
    v.remove_prefix(comma + 1);
  }
  out = std::move(items);
  return true;
}

std::function<bool(std::string_view, NonlinearOptions&)> numbers(std::vector<double> NonlinearOptions::*member,
                                                                  bool (*ok)(double)) {
  return [member, ok](std::string_view v, NonlinearOptions& o) {
    return list<double>(v, o.*member, [ok](std::string_view t, double& x) { return number(t, x) && ok(x); });
  };
}

const std::vector<Own>& owns() {
  static const std::vector<Own> table = {
      {"--fmax", "a frequency in Hz above 0, at most 1000",
       [](std::string_view v, NonlinearOptions& o) { return number(v, o.fmax) && o.fmax > 0 && o.fmax <= 1000; }},
      {"--model", "mkz or gqh",
       [](std::string_view v, NonlinearOptions& o) {
         const auto m = soil_model_named(v);
         return m && (o.model = *m, true);
       }},
      {"--unloading", "masing or mrdf",
       [](std::string_view v, NonlinearOptions& o) {
         const auto u = unloading_named(v);
         return u && (o.unloading = *u, true);
       }},
      {"--damping", "frequency-independent or rayleigh",
       [](std::string_view v, NonlinearOptions& o) {
         const auto d = viscous_damping_named(v);
         return d && (o.damping = *d, true);
       }},
      {"--strength", "strengths in kPa from 0, one a layer, separated by commas",
       numbers(&NonlinearOptions::strength, [](double x) { return x >= 0; })},
      {"--friction", "friction angles in degrees from 0 to below 90, one a layer, separated by commas",
       numbers(&NonlinearOptions::friction, [](double x) { return x >= 0 && x < 90; })},
      {"--cohesion", "cohesions in kPa from 0, one a layer, separated by commas",
       numbers(&NonlinearOptions::cohesion, [](double x) { return x >= 0; })},
      {"--water-table", "a depth from 0",
       [](std::string_view v, NonlinearOptions& o) {
         double d = 0;
         return number(v, d) && d >= 0 && (o.water_table = d, true);
       }},
      {"--loops", "layer rows from 1, separated by commas",
       [](std::string_view v, NonlinearOptions& o) {
         return list<int>(v, o.loops, [](std::string_view t, int& n) { return whole(t, n) && n >= 1; });
       }},
  };
  return table;
}

// The analysis's options of the programs' words; UsageError in the words
// of the program shell for a value refused.
NonlinearOptions readown(const MethodOptions& given) {
  NonlinearOptions o;
  o.input_row = given.timeseries.input_row;
  for (const auto& [name, value] : given.own) {
    const Own* own = nullptr;
    for (const Own& x : owns())
      if (name == x.name) own = &x;
    if (!own) throw UsageError("vantorik: the method 'nonlinear' has no option " + name);
    if (!own->read(value, o))
      throw UsageError(render({.file = name, .what = "bad value", .text = value, .allowed = own->expected}));
  }
  return o;
}

// The options that go together: a strength is GQ/H's, as MKZ has none.
void together(const MethodOptions& given, const NonlinearOptions& o) {
  for (const auto& [name, value] : given.own)
    if ((name == "--strength" || name == "--friction" || name == "--cohesion" || name == "--water-table") &&
        o.model != SoilModel::gqh)
      throw UsageError(name + " is GQ/H's: give --model gqh with it");
}

Response response(const std::string& method, const NonlinearResult& r) {
  Response out = peaks_of(method, r, r.surface_peak);
  out.time = r.time;
  out.surface_history = r.surface_acceleration;
  return out;
}

class Nonlinear final : public Method {
 public:
  Nonlinear(std::string name, const MethodOptions& options)
      : Method(std::move(name)), given_(&options), options_(readown(options)), motion_(&options.motion) {}

  void curves(const Curves& c) override { curves_ = c; }

  std::vector<OwnOption> ownoptions() const override {
    std::vector<OwnOption> out;
    for (const Own& o : owns()) out.push_back({o.name, o.expected});
    return out;
  }

  void checkoptions() const override { together(*given_, options_); }

  void prepare(const Site&) override {
    if (record_) return;
    checkoptions();
    if (!*motion_) throw UsageError("vantorik: the method '" + name() + "' needs a record");
    record_ = std::make_shared<const Record>(**motion_);
  }

  Response run(const Site& site, bool spectra) override {
    NonlinearOptions o = options_;
    o.spectra = spectra;
    return response(name(), analysis(site, o));
  }

  StrainDriver driver() const override { return StrainDriver::record; }

  std::string surfacelabel() const override { return " (nonlinear, absolute)"; }

  std::optional<OwnRun> ownrun(const Site& site) override {
    const NonlinearResult r = analysis(site, options_);
    OwnRun out;
    out.console = nonlinear_console(*record_, r);
    out.files.emplace_back(files::nl, format_nl_csv(r));
    out.files.emplace_back(files::nl_spectra, format_nl_spectra_csv(r));
    out.files.emplace_back(files::nl_surface, format_nl_surface_csv(r));
    out.files.emplace_back(files::nl_loops, format_nl_loops_csv(r));
    out.files.emplace_back(files::nl_layers, format_nl_layers_csv(r));
    out.warnings = r.warnings;
    out.finite = finite({&r.aabs, &r.vrel, &r.drel, &r.strain, &r.stress, &r.input, &r.basetop, &r.surface,
                         &r.surface_acceleration, &r.basetop_acceleration});
    for (const auto& l : r.loop_stress) out.finite = out.finite && finite({&l});
    out.peaks = files::nl;
    out.spectra = files::nl_spectra;
    return out;
  }

 private:
  NonlinearResult analysis(const Site& site, const NonlinearOptions& o) {
    prepare(site);
    if (!curves_) throw UsageError("vantorik: the method '" + name() + "' needs the curves of the site's layers");
    return nonlinear(site, *curves_, *record_, o);
  }

  const MethodOptions* given_;
  NonlinearOptions options_;
  const std::optional<Record>* motion_;
  std::shared_ptr<const Record> record_;
  std::optional<Curves> curves_;
};

}  // namespace

NonlinearOptions nonlinearoptions(const std::vector<std::pair<std::string, std::string>>& own) {
  MethodOptions given;
  given.own = own;
  return readown(given);
}

std::unique_ptr<Method> nonlinearmethod(std::string name, const MethodOptions& options) {
  return std::make_unique<Nonlinear>(std::move(name), options);
}

}  // namespace vantorik::detail

namespace vantorik {

NonlinearOptions nonlinear_options(const std::vector<std::pair<std::string, std::string>>& own) {
  return detail::nonlinearoptions(own);
}

}  // namespace vantorik
