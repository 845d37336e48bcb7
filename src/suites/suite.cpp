// vantorik-suite as a whole, in memory: the site and its target, each
// record's factor, each record's own run (the single run's outcome, taken
// whole), and the statistics over the records read back from their files.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "core/design.h"
#include "core/diagnostic.h"
#include "core/failure.h"
#include "input/motion.h"
#include "input/reader.h"
#include "methods/method.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace {

std::string inside(const std::string& folder, const std::string& file) {
  if (!file.empty() && file.front() == '/') return file;
  if (folder.empty() || folder == ".") return file;
  return folder + "/" + file;
}

// The record's files as its own run names them; present together or not at all.
void keep(SuiteRecord& r, const char* name, const std::optional<std::string>& bytes) {
  if (bytes) r.files.emplace_back(name, *bytes);
}

SuiteRecord runrecord(const std::string& folder, const SuiteOptions& o, SuiteRecord r) {
  MotionOptions m;
  m.scale = r.scale;
  const std::string path = inside(folder, r.entry.file);
  if (o.iterate) {
    EqlOptions e = o.eql;
    e.method = o.method;
    e.timeseries = o.timeseries;
    EqlOutcome out = eql_folder(folder, path, m, e);
    r.status = out.status;
    r.console = std::move(out.console);
    r.diagnostic = std::move(out.diagnostic);
    keep(r, files::layer_eq, out.layer_eq_csv);
    keep(r, files::eql, out.eql_csv);
    keep(r, files::mode, out.mode_csv);
    keep(r, files::response, out.response_csv);
    for (auto& [name, bytes] : out.method_files) r.files.emplace_back(name, std::move(bytes));
  } else {
    // The method's own run on the record, as vantorik-timeseries --method
    // gives it (the curves the folder's): for the recorded motion's
    // analysis, vantorik-timeseries's run without --method, byte for byte.
    MethodOptions mo = o.eql;
    mo.timeseries = o.timeseries;
    MethodOutcome out = method_folder(o.method, folder, path, m, mo);
    r.status = out.status;
    r.console = std::move(out.console);
    r.diagnostic = std::move(out.diagnostic);
    r.files = std::move(out.files);
    r.peaks = std::move(out.peaks);
    r.spectra = std::move(out.spectra);
  }
  return r;
}

const std::string& filenamed(const SuiteRecord& r, const char* name) {
  for (const auto& [n, bytes] : r.files)
    if (n == name) return bytes;
  throw UsageError(std::string("vantorik-suite: ") + r.entry.file + " left no " + name);
}

// Ranges of the periods where a condition holds, as "0.13 to 0.4 s, 1.2 s".
std::string ranges(const std::vector<double>& period, const std::vector<bool>& holds) {
  std::string out;
  char buf[96];
  for (std::size_t i = 0; i < period.size(); ++i) {
    if (!holds[i]) continue;
    std::size_t j = i;
    while (j + 1 < period.size() && holds[j + 1]) ++j;
    if (!out.empty()) out += ", ";
    if (j == i)
      std::snprintf(buf, sizeof buf, "%.3g s", period[i]);
    else
      std::snprintf(buf, sizeof buf, "%.3g to %.3g s", period[i], period[j]);
    out += buf;
    i = j;
  }
  return out;
}

// The records run on the threads, each writing only its own slot: the
// results do not depend on which thread took which record, nor when.
void runall(const std::string& folder, const SuiteOptions& o, std::vector<SuiteRecord>& records) {
  unsigned n = o.threads ? o.threads : std::max(1u, std::thread::hardware_concurrency());
  n = std::min<unsigned>(n, static_cast<unsigned>(records.size()));
  std::atomic<std::size_t> next{0};
  std::exception_ptr failed;
  std::mutex failedlock;
  auto work = [&] {
    for (std::size_t i = next++; i < records.size(); i = next++) {
      try {
        records[i] = runrecord(folder, o, std::move(records[i]));
      } catch (...) {
        std::lock_guard<std::mutex> hold(failedlock);
        if (!failed) failed = std::current_exception();
      }
    }
  };
  if (n <= 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    pool.reserve(n);
    for (unsigned t = 0; t < n; ++t) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();
  }
  if (failed) std::rethrow_exception(failed);
}

SuiteResult runsuite(const std::string& folder, const SuiteOptions& o, SuiteOutcome& out) {
  if (!(o.low > 0) || !(o.high > o.low)) throw UsageError("vantorik-suite: the period range needs 0 < low < high");
  // The methods a suite may take, as its refusals list them.
  const auto listed = [](const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
  };
  if (!method_known(o.method) || !method_takes(o.method, "--motion"))
    throw UsageError("vantorik-suite: the method '" + o.method + "' takes no record; a suite's method is one of " +
                     listed(methods_taking("--motion")));
  if (o.iterate && !method_iterated(o.method))
    throw UsageError("vantorik-suite: the method '" + o.method + "' is not iterated; an iterated suite's method is one of " +
                     listed(iterated_methods_taking("--motion")));
  const std::vector<SuiteEntry> entries = parse_suite(readwhole(infolder(folder, files::suite)));
  const Site site = read_site(folder);
  const std::vector<SpectrumPoint> floorrows =
      o.floor.empty() && !o.floor_file.empty() ? parse_floor(readwhole(o.floor_file), o.floor_file) : o.floor;
  SuiteResult r;
  r.site_period = analyse(site).period.at(0);
  r.period_low = o.period_low.value_or(o.low * r.site_period);
  r.period_high = o.period_high.value_or(o.high * r.site_period);
  if (!(r.period_low > 0) || !(r.period_high > r.period_low))
    throw UsageError("vantorik-suite: the period range needs 0 < low < high");
  const Design target = fitteddesign(site);
  const std::vector<double> periods = recordperiods(target.period);
  std::vector<double> fitperiods;
  for (double t : periods)
    if (t >= r.period_low && t <= r.period_high) fitperiods.push_back(t);
  if (fitperiods.empty()) throw UsageError("vantorik-suite: no period of the spectra lies in the period range");

  // Each record's factor on its values in the site's units: the one that
  // makes the mean log misfit to the target over the range zero, which
  // minimises the root-mean-square one.
  for (const SuiteEntry& e : entries) {
    SuiteRecord x;
    x.entry = e;
    x.folder = suite_record_folder(e.file);
    MotionOptions m;
    m.dt = std::nullopt;
    const Record rec = read_motion(inside(folder, e.file), m);
    if (e.factor) {
      x.factor = *e.factor;
    } else {
      const std::vector<double> s = response_spectrum(rec.acceleration, rec.dt, fitperiods, design_damping);
      double sum = 0;
      for (std::size_t k = 0; k < fitperiods.size(); ++k) sum += std::log(designat(target, fitperiods[k]) / s[k]);
      x.factor = std::exp(sum / static_cast<double>(fitperiods.size()));
      if (!std::isfinite(x.factor) || !(x.factor > 0))
        throw Error(exit_nonfinite, located(files::suite, e.line) + ": the record " + shown(e.file, 200) +
                                        " cannot be fitted to the target (its spectrum is zero in the range)");
    }
    x.scale = x.factor * rec.scale;
    x.in_g = rec.in_g;
    r.records.push_back(std::move(x));
  }

  runall(folder, o, r.records);

  // A record whose run stopped stops the suite, with that run's words.
  for (const SuiteRecord& x : r.records)
    if (x.files.empty() || (x.status != exit_done && x.status != exit_nonfinite && x.status != exit_unconverged)) {
      out.console = x.console;
      throw Error(x.status ? x.status : exit_runtime,
                  located(files::suite, x.entry.line) + ": the record " + shown(x.entry.file, 200) +
                      " stopped: " + x.diagnostic.substr(0, x.diagnostic.find_last_not_of('\n') + 1));
    }

  // The statistics from the files themselves, as a reader of them finds them.
  std::vector<TsSpectraTable> spectra;
  std::vector<TsTable> peaks;
  for (SuiteRecord& x : r.records) {
    spectra.push_back(parse_ts_spectra_csv(filenamed(x, x.spectra.c_str())));
    peaks.push_back(parse_ts_csv(filenamed(x, x.peaks.c_str())));
    const TsSpectraTable& t = spectra.back();
    double ss = 0;
    int n = 0;
    for (std::size_t k = 0; k < t.period.size(); ++k)
      if (t.period[k] >= r.period_low && t.period[k] <= r.period_high) {
        const double e = std::log(t.input[k] / t.design.at(k));
        ss += e * e;
        ++n;
      }
    x.misfit = n ? std::sqrt(ss / n) : 0;
  }
  const TsSpectraTable& first = spectra.front();
  r.period = first.period;
  r.target = first.design;
  const std::size_t np = r.period.size(), nr = spectra.size();
  for (const TsSpectraTable& t : spectra)
    if (t.period != r.period) throw UsageError("vantorik-suite: the records' spectra have different periods");
  Design floor;
  for (const SpectrumPoint& p : floorrows) floor.period.push_back(p.period), floor.accel.push_back(p.acceleration);
  std::vector<bool> low(np, false), governs(np, false);
  std::vector<double> sample(nr);
  for (std::size_t k = 0; k < np; ++k) {
    auto stat = [&](auto value, std::vector<double>& mean, std::vector<double>& median, std::vector<double>& sigma) {
      for (std::size_t i = 0; i < nr; ++i) sample[i] = value(spectra[i]);
      const SampleStatistics s = sample_statistics(sample);
      mean.push_back(s.mean), median.push_back(s.median), sigma.push_back(s.sigma_ln);
    };
    stat([&](const TsSpectraTable& t) { return t.surface[k]; }, r.surface_mean, r.surface_median, r.surface_sigma);
    stat([&](const TsSpectraTable& t) { return t.surface[k] / t.input[k]; }, r.ratio_mean, r.ratio_median,
         r.ratio_sigma);
    double in = 0;
    for (const TsSpectraTable& t : spectra) in += t.input[k];
    r.input_mean.push_back(in / static_cast<double>(nr));
    double s = r.target[k] * r.ratio_mean[k];
    if (!floorrows.empty()) {
      r.floor.push_back(designat(floor, r.period[k]));
      governs[k] = r.floor[k] > s;
      s = std::max(s, r.floor[k]);
    }
    r.site.push_back(s);
    const bool inside = r.period[k] >= r.period_low && r.period[k] <= r.period_high;
    r.in_range.push_back(inside ? 1 : 0);
    if (inside) {
      r.suite_misfit = std::max(r.suite_misfit, std::fabs(std::log(r.input_mean[k] / r.target[k])));
      low[k] = r.input_mean[k] < 0.9 * r.target[k];
    }
  }
  if (std::find(low.begin(), low.end(), true) != low.end())
    r.warnings.push_back("the suite's mean input spectrum is below 90 % of the target at " + ranges(r.period, low) +
                         ": scale the records up or add records");
  if (std::find(governs.begin(), governs.end(), true) != governs.end())
    r.warnings.push_back("the floor spectrum governs the site's spectrum at " + ranges(r.period, governs));

  r.depth = peaks.front().z;
  for (std::size_t k = 0; k < r.depth.size(); ++k) {
    auto stat = [&](auto value, std::vector<double>& mean, std::vector<double>& median, std::vector<double>& sigma) {
      for (std::size_t i = 0; i < nr; ++i) sample[i] = value(peaks[i]);
      const SampleStatistics s = sample_statistics(sample);
      mean.push_back(s.mean), median.push_back(s.median), sigma.push_back(s.sigma_ln);
    };
    stat([&](const TsTable& t) { return t.aabs.at(k); }, r.aabs_mean, r.aabs_median, r.aabs_sigma);
    stat([&](const TsTable& t) { return t.strain.at(k); }, r.strain_mean, r.strain_median, r.strain_sigma);
    stat([&](const TsTable& t) { return t.stress.at(k); }, r.stress_mean, r.stress_median, r.stress_sigma);
  }

  // The random-vibration analysis of the same target, beside the records.
  if (o.rvt) {
    if (o.iterate) {
      EqlOptions e = o.eql;
      e.method = random_vibration_method();
      r.eql_rvt = eql_folder(folder, e);
    } else {
      r.rvt = rvt_folder(folder, o.eql.rvt);
    }
  }
  return r;
}

}  // namespace

std::string suite_console(const SuiteResult& r, const SuiteOptions& o) {
  std::string out = "vantorik-suite: ";
  out += std::to_string(r.records.size()) + " records, ";
  out += o.iterate ? "the strain-compatible iteration on each record's " + o.method + " strains\n"
                   : "each record's " + o.method + " analysis" +
                         // A method that follows the soils' curves itself is not linear.
                         (method_takes(o.method, "--curves") ? "" : ", linear") + "\n";
  char buf[512];
  std::snprintf(buf, sizeof buf, "site's natural period %.3f s; records fitted and checked from %.3f to %.3f s\n\n",
                r.site_period, r.period_low, r.period_high);
  out += buf;
  for (const SuiteRecord& x : r.records) {
    double peak = 0, strain = 0;
    for (const auto& [name, bytes] : x.files)
      if (name == x.peaks) {
        const TsTable t = parse_ts_csv(bytes);
        if (!t.aabs.empty()) peak = t.aabs.front();
        for (double g : t.strain) strain = std::max(strain, g);
      }
    // A record in g is put in m/s^2: the site is then in m.
    std::snprintf(buf, sizeof buf, "%-14s factor %-10.4g%s misfit %.3f   surface peak %.3f%s   largest strain %.3g %%\n",
                  x.folder.substr(x.folder.find('/') + 1).c_str(), x.factor, x.entry.factor ? "        " : "(fitted)",
                  x.misfit, peak, accelerationunit(true, x.in_g), strain * 100);
    out += buf;
  }
  out += "\n";
  std::snprintf(buf, sizeof buf, "suite's mean input / target over the range: within a log misfit of %.4f\n",
                r.suite_misfit);
  out += buf;
  const bool in_g = std::all_of(r.records.begin(), r.records.end(), [](const SuiteRecord& x) { return x.in_g; });
  const char* unit = accelerationunit(true, in_g);
  std::size_t top = 0;
  for (std::size_t k = 0; k < r.site.size(); ++k)
    if (r.site[k] > r.site[top]) top = k;
  if (!r.site.empty()) {
    std::snprintf(buf, sizeof buf, "site's surface spectrum: largest %.4g%s at %.3g s (target %.4g there)\n",
                  r.site[top], unit, r.period[top], r.target[top]);
    out += buf;
  }
  return out;
}

SuiteOutcome suite_folder(const std::string& folder, const SuiteOptions& options) {
  SuiteOutcome out;
  try {
    SuiteResult r = runsuite(folder, options, out);
    for (const SuiteRecord& x : r.records)
      for (const auto& [name, bytes] : x.files) out.files.emplace_back(x.folder + "/" + name, bytes);
    out.files.emplace_back(files::suite_spectra, format_suite_spectra_csv(r));
    out.files.emplace_back(files::suite_profile, format_suite_profile_csv(r));
    out.files.emplace_back(files::suite_records, format_suite_records_csv(r));
    auto rvtfile = [&](const char* name, const std::optional<std::string>& bytes) {
      if (bytes) out.files.emplace_back(std::string(files::suite_rvt_folder) + "/" + name, *bytes);
    };
    if (r.rvt) {
      rvtfile(files::rvt, r.rvt->rvt_csv);
      rvtfile(files::rvt_spectra, r.rvt->rvt_spectra_csv);
    }
    if (r.eql_rvt) {
      rvtfile(files::layer_eq, r.eql_rvt->layer_eq_csv);
      rvtfile(files::eql, r.eql_rvt->eql_csv);
      rvtfile(files::mode, r.eql_rvt->mode_csv);
      rvtfile(files::response, r.eql_rvt->response_csv);
      rvtfile(files::rvt, r.eql_rvt->rvt_csv);
      rvtfile(files::rvt_spectra, r.eql_rvt->rvt_spectra_csv);
    }
    out.console = suite_console(r, options);
    // Warnings gathered: a warning every record gives is said once, with
    // how many records gave it.
    std::vector<std::pair<std::string, std::string>> lines;  // a record's name and its line
    std::map<std::string, std::size_t> count;
    for (const SuiteRecord& x : r.records) {
      std::size_t pos = 0;
      while (pos < x.diagnostic.size()) {
        std::size_t end = x.diagnostic.find('\n', pos);
        if (end == std::string::npos) end = x.diagnostic.size();
        std::string line = x.diagnostic.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        if (count[line]++ == 0) lines.emplace_back(x.folder.substr(x.folder.find('/') + 1), std::move(line));
      }
    }
    const std::string warning = "warning: ";
    for (const auto& [name, line] : lines) {
      const std::size_t n = count[line];
      if (n == r.records.size()) {
        out.diagnostic += line + " (every record)\n";
      } else {
        const bool warns = line.compare(0, warning.size(), warning) == 0;
        out.diagnostic += (warns ? warning : std::string()) + name + (n > 1 ? " and " + std::to_string(n - 1) + " more" : "") +
                          ": " + (warns ? line.substr(warning.size()) : line) + "\n";
      }
    }
    for (const std::string& w : r.warnings) out.diagnostic += "warning: " + w + "\n";
    for (const SuiteRecord& x : r.records)
      if (x.status != exit_done && out.status == exit_done) out.status = x.status;
    const int rvtstatus = r.rvt ? r.rvt->status : r.eql_rvt ? r.eql_rvt->status : exit_done;
    if (rvtstatus != exit_done)
      out.diagnostic += "warning: the random-vibration analysis of the target ended with status " +
                        std::to_string(rvtstatus) + "\n";
    out.result = std::move(r);
  } catch (...) {
    std::string console = std::move(out.console);
    out = detail::stopped<SuiteOutcome>();
    if (out.console.empty()) out.console = std::move(console);
  }
  return out;
}

}  // namespace vantorik
