// The texts of a suite: suite.csv and a floor spectrum read, the suite's
// three result files and its console.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>

#include "core/diagnostic.h"
#include "input/reader.h"
#include "output/table.h"
#include "vantorik/vantorik.h"

namespace vantorik {

namespace {

std::string_view trimmed(std::string_view s) {
  const std::size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string_view::npos) return {};
  const std::size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

// The lines of a small text file with their numbers, the blank ones and the
// comments left out; the byte-order mark a spreadsheet or an editor writes in
// front is no part of the first.
template <class Take>
void eachline(std::string_view bytes, Take take) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  std::int64_t line = 0;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    ++line;
    const std::string_view text = trimmed(bytes.substr(pos, end - pos));
    pos = end + 1;
    if (text.empty() || text.front() == '#') continue;
    take(line, text);
  }
}

// The fields of a line, split at commas, semicolons or tabs.
std::vector<std::string_view> fieldsof(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  while (true) {
    const std::size_t end = text.find_first_of(",;\t", pos);
    out.push_back(trimmed(text.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos)));
    if (end == std::string_view::npos) break;
    pos = end + 1;
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  return out;
}

std::string shortest(double x) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

[[noreturn]] void bad(const detail::Diagnostic& d) { throw InputError(exit_runtime, detail::render(d)); }

}  // namespace

std::string suite_record_folder(const std::string& file) {
  std::string name = file.substr(file.find_last_of('/') == std::string::npos ? 0 : file.find_last_of('/') + 1);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.erase(dot);
  return std::string(files::suite_records_folder) + "/" + name;
}

std::vector<SuiteEntry> parse_suite(std::string_view bytes) {
  std::vector<SuiteEntry> out;
  std::set<std::string> folders;
  eachline(bytes, [&](std::int64_t line, std::string_view text) {
    const std::string where = detail::located(files::suite, line) + ": ";
    const std::vector<std::string_view> f = fieldsof(text);
    if (f.empty() || f[0].empty())
      bad({.file = files::suite, .line = line, .what = "a row needs a record's file first"});
    SuiteEntry e;
    e.file = std::string(f[0]);
    e.line = line;
    if (f.size() > 2)
      bad({.file = files::suite,
           .line = line,
           .what = "more than two values",
           .text = text,
           .allowed = "a file and a factor or \"" + std::string(labels::suite_target) + "\""});
    if (f.size() < 2 || f[1].empty())
      throw InputError(exit_runtime, where + "the record " + detail::shown(e.file, 200) + " needs a factor or \"" +
                                         labels::suite_target + "\" after it");
    if (f[1] != labels::suite_target) {
      double v = 0;
      if (!detail::parsereal(f[1], v) || !(v > 0) || !std::isfinite(v))
        bad({.file = files::suite,
             .line = line,
             .what = "not a factor above 0",
             .value = 2,
             .text = f[1],
             .allowed = "a number above 0, or \"" + std::string(labels::suite_target) +
                        "\" to fit the record to the target"});
      e.factor = v;
    }
    // The record's results go to a folder named after its file: a name that
    // would leave that folder nothing of its own ("...", "..x", a path ending
    // in "/") would put them in records/ itself or in the suite's folder.
    const std::string folder = suite_record_folder(e.file);
    const std::string_view own = std::string_view(folder).substr(folder.find('/') + 1);
    if (own.empty() || own == "." || own == "..")
      throw InputError(exit_runtime, where + "the record " + detail::shown(e.file, 200) +
                                         " leaves no name for its results' folder; give it a file name that does"
                                         " not end in '/' and is more than dots before its extension");
    if (!folders.insert(folder).second)
      throw InputError(exit_runtime, where + "the record " + detail::shown(e.file, 200) + " would share the folder " +
                                         detail::shown(suite_record_folder(e.file), 200) +
                                         " with an earlier one; give each record a file name of its own");
    out.push_back(std::move(e));
  });
  if (out.empty())
    bad({.file = files::suite,
         .what = "no record",
         .allowed = "rows of a record's file and a factor or \"" + std::string(labels::suite_target) + "\""});
  return out;
}

std::vector<SpectrumPoint> parse_floor(std::string_view bytes, const std::string& name) {
  std::vector<SpectrumPoint> out;
  eachline(bytes, [&](std::int64_t line, std::string_view text) {
    const std::vector<std::string_view> f = fieldsof(text);
    SpectrumPoint p;
    if (f.size() != 2 || !detail::parsereal(f[0], p.period) || !detail::parsereal(f[1], p.acceleration))
      bad({.file = name, .line = line, .what = "not a period and an acceleration", .text = text});
    if (!(p.period > 0) || !std::isfinite(p.period) || !(p.acceleration > 0) || !std::isfinite(p.acceleration))
      bad({.file = name,
           .line = line,
           .what = "not a period and an acceleration above 0",
           .text = text,
           .allowed = "numbers above 0"});
    if (!out.empty() && !(p.period > out.back().period))
      bad({.file = name,
           .line = line,
           .what = "the period " + shortest(p.period) + " does not exceed the " + shortest(out.back().period) +
                   " before it"});
    out.push_back(p);
  });
  if (out.empty()) bad({.file = name, .what = "no row", .allowed = "rows of a period and an acceleration"});
  return out;
}

SampleStatistics sample_statistics(std::vector<double> v) {
  SampleStatistics s;
  const std::size_t n = v.size();
  if (n == 0) return {std::nan(""), std::nan(""), std::nan("")};
  double sum = 0;
  for (double x : v) sum += x;
  s.mean = sum / static_cast<double>(n);
  std::sort(v.begin(), v.end());
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  // A sample of equal values has no spread, zeros included (the strain at
  // the surface); logarithms need values above zero otherwise.
  if (n == 1 || v.front() == v.back()) return s.sigma_ln = 0, s;
  if (!(v.front() > 0)) return s.sigma_ln = std::nan(""), s;
  double lsum = 0;
  for (double x : v) lsum += std::log(x);
  const double lmean = lsum / static_cast<double>(n);
  double ss = 0;
  for (double x : v) ss += (std::log(x) - lmean) * (std::log(x) - lmean);
  s.sigma_ln = std::sqrt(ss / static_cast<double>(n - 1));
  return s;
}

std::string format_suite_spectra_csv(const SuiteResult& r) {
  const std::vector<double> none(r.period.size(), 0.0);
  return detail::table(labels::suite_spectra_header,
                       {&r.period, &r.target, r.floor.empty() ? &none : &r.floor, &r.site, &r.surface_mean,
                        &r.surface_median, &r.surface_sigma, &r.ratio_mean, &r.ratio_median, &r.ratio_sigma,
                        &r.input_mean, &r.in_range});
}

std::string format_suite_profile_csv(const SuiteResult& r) {
  return detail::table(labels::suite_profile_header,
                       {&r.depth, &r.aabs_mean, &r.aabs_median, &r.aabs_sigma, &r.strain_mean, &r.strain_median,
                        &r.strain_sigma, &r.stress_mean, &r.stress_median, &r.stress_sigma});
}

// Factors and scales in the shortest text that reads back to the same
// number: a record's own run given "--scale" with this text is its run in
// the suite, byte for byte.
std::string format_suite_records_csv(const SuiteResult& r) {
  std::string out = labels::suite_records_header;
  out += "\r\n";
  for (const SuiteRecord& x : r.records) {
    out += x.folder.substr(x.folder.find('/') + 1) + "," + x.entry.file + "," +
           (x.entry.factor ? "no" : "yes") + "," + shortest(x.factor) + "," + shortest(x.scale) + ",";
    // Fixed-point digits of any misfit whole: a huge one holds hundreds.
    std::string misfit(static_cast<std::size_t>(std::snprintf(nullptr, 0, "%.6f", x.misfit)), '\0');
    std::snprintf(misfit.data(), misfit.size() + 1, "%.6f", x.misfit);
    out += misfit;
    out += "," + std::to_string(x.status) + "\r\n";
  }
  return out;
}

SuiteResult parse_suite_results(std::string_view spectra_csv, std::string_view profile_csv,
                                std::string_view records_csv) {
  SuiteResult r;
  detail::readtable(spectra_csv, files::suite_spectra, labels::suite_spectra_header, labels::suite_spectra_columns,
                    {&r.period, &r.target, &r.floor, &r.site, &r.surface_mean, &r.surface_median, &r.surface_sigma,
                     &r.ratio_mean, &r.ratio_median, &r.ratio_sigma, &r.input_mean, &r.in_range});
  detail::readtable(profile_csv, files::suite_profile, labels::suite_profile_header, labels::suite_profile_columns,
                    {&r.depth, &r.aabs_mean, &r.aabs_median, &r.aabs_sigma, &r.strain_mean, &r.strain_median,
                     &r.strain_sigma, &r.stress_mean, &r.stress_median, &r.stress_sigma});
  // The floor column holds zeros without a floor.
  if (std::all_of(r.floor.begin(), r.floor.end(), [](double v) { return v == 0; })) r.floor.clear();
  const std::string header = labels::suite_records_header;
  std::int64_t line = 0;
  std::size_t pos = 0;
  while (pos < records_csv.size()) {
    std::size_t end = records_csv.find('\n', pos);
    if (end == std::string_view::npos) end = records_csv.size();
    std::string_view text = records_csv.substr(pos, end - pos);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    pos = end + 1;
    ++line;
    if (line == 1) {
      if (text != header)
        bad({.file = files::suite_records,
             .line = line,
             .what = "bad header",
             .text = text,
             .allowed = detail::quoted(header, header.size())});
      continue;
    }
    if (text.empty()) continue;
    const std::vector<std::string_view> f = fieldsof(text);
    SuiteRecord x;
    // The status is a run's exit status, written as a whole number: a
    // fraction or a number beyond an int is no status (and no int to hold).
    std::int32_t status = 0;
    if (f.size() != 7 || f[0].empty() || (f[2] != "yes" && f[2] != "no") || !detail::parsereal(f[3], x.factor) ||
        !detail::parsereal(f[4], x.scale) || !detail::parsereal(f[5], x.misfit) || !detail::parseint(f[6], status))
      bad({.file = files::suite_records,
           .line = line,
           .what = "not a record's row",
           .text = text,
           .allowed = detail::quoted(header, header.size())});
    x.folder = std::string(files::suite_records_folder) + "/" + std::string(f[0]);
    x.entry.file = std::string(f[1]);
    if (f[2] == "no") x.entry.factor = x.factor;
    x.status = status;
    r.records.push_back(std::move(x));
  }
  if (line == 0)
    bad({.file = files::suite_records, .what = "no header", .allowed = detail::quoted(header, header.size())});
  return r;
}

}  // namespace vantorik
