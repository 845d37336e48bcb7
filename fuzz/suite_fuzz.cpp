// Fuzz target of the suite's readers. The first byte chooses:
//   0  the bytes are a "suite.csv" (parse_suite)
//   1  the bytes are a floor spectrum, "floor.csv" (parse_floor)
//   2  a "suite_spectra.csv", a "suite_profile.csv" and a "suite_records.csv",
//      split at the first two NUL bytes (parse_suite_results)
// A reader may refuse its text only with an InputError of status 2 whose
// message names the file and holds printable ASCII only (the diagnostics'
// promise: no NUL, CR, byte-order mark or control byte reaches standard
// error). What it accepts must keep its own rules (a record's file and a
// factor above 0 or none, each record a folder of its own; a floor of
// positive numbers at increasing periods; tables of equal columns), read the
// same with a byte-order mark in front (suite.csv, the floor), and read back
// to the same values from the text written of it: by the suite's formatters
// for its result files, and for the two files a user writes by rows made of
// the values in their shortest form. Anything else (a crash, a sanitizer
// report, another exception) is a fault.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fail.h"
#include "vantorik/vantorik.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) { fuzzing::fail("suite_fuzz", what, detail); }

// The text with a byte-order mark in front, where it has none already (the
// mark is taken once, as an editor writes it).
std::string marked(std::string_view bytes) {
  return bytes.starts_with("\xEF\xBB\xBF") ? std::string(bytes) : "\xEF\xBB\xBF" + std::string(bytes);
}

std::string shortest(double x) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, x);
  return std::string(buf, r.ptr);
}

// A refusal must be a diagnostic of status 2 starting with the file's name,
// in printable ASCII.
void refusal(const vantorik::InputError& e, std::string_view file) {
  const std::string_view what = e.what();
  if (e.status != vantorik::exit_runtime) fail("reader refused with a status other than 2", e.what());
  if (what.rfind(std::string(file) + ", line ", 0) != 0 && what.rfind(std::string(file) + ": ", 0) != 0)
    fail("diagnostic does not name the file", e.what());
  for (char c : what)
    if (c < 0x20 || c > 0x7e) fail("diagnostic holds a byte that is not printable ASCII", e.what());
}

// Whether read() accepts its text.
template <class Read>
bool readable(Read read, const std::string& file) {
  try {
    read();
    return true;
  } catch (const vantorik::InputError& e) {
    refusal(e, file);
    return false;
  }
}

bool sameentries(const std::vector<vantorik::SuiteEntry>& a, const std::vector<vantorik::SuiteEntry>& b,
                 bool samelines) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].file != b[i].file || a[i].factor != b[i].factor || (samelines && a[i].line != b[i].line)) return false;
  return true;
}

void suitefile(std::string_view bytes) {
  std::vector<vantorik::SuiteEntry> entries;
  if (!readable([&] { entries = vantorik::parse_suite(bytes); }, vantorik::files::suite)) {
    // A byte-order mark in front changes nothing, a refusal included.
    if (readable([&] { vantorik::parse_suite(marked(bytes)); }, vantorik::files::suite))
      fail("accepted with a byte-order mark, refused without", "");
    return;
  }
  if (entries.empty()) fail("a suite without a record", "");
  std::set<std::string> folders;
  std::int64_t last = 0;
  for (const vantorik::SuiteEntry& e : entries) {
    if (e.file.empty() || e.file.find_first_of(",;\t\n") != std::string::npos || e.file.front() == '#' ||
        e.file.front() == ' ' || e.file.back() == ' ')
      fail("a record's file that is no field of a row", e.file);
    if (e.factor && !(std::isfinite(*e.factor) && *e.factor > 0)) fail("a factor not above 0", shortest(*e.factor));
    if (!(e.line > last)) fail("lines not increasing", std::to_string(e.line));
    last = e.line;
    if (!folders.insert(vantorik::suite_record_folder(e.file)).second) fail("two records in one folder", e.file);
  }
  std::vector<vantorik::SuiteEntry> again;
  if (!readable([&] { again = vantorik::parse_suite(marked(bytes)); }, vantorik::files::suite) ||
      !sameentries(entries, again, true))
    fail("a byte-order mark in front changes the records", "");
  // After a comment: a file's name may start with the mark's bytes itself.
  std::string text = "# file, factor\r\n";
  for (const vantorik::SuiteEntry& e : entries)
    text += e.file + ", " + (e.factor ? shortest(*e.factor) : vantorik::labels::suite_target) + "\r\n";
  if (!readable([&] { again = vantorik::parse_suite(text); }, vantorik::files::suite) ||
      !sameentries(entries, again, false))
    fail("the records written as rows read back otherwise", text);
}

void floorfile(std::string_view bytes) {
  const std::string name = "floor.csv";
  std::vector<vantorik::SpectrumPoint> floor;
  if (!readable([&] { floor = vantorik::parse_floor(bytes, name); }, name)) {
    if (readable([&] { vantorik::parse_floor(marked(bytes), name); }, name))
      fail("accepted with a byte-order mark, refused without", "");
    return;
  }
  if (floor.empty()) fail("a floor without a point", "");
  for (std::size_t i = 0; i < floor.size(); ++i) {
    const vantorik::SpectrumPoint& p = floor[i];
    if (!(std::isfinite(p.period) && p.period > 0 && std::isfinite(p.acceleration) && p.acceleration > 0))
      fail("a point that is not two numbers above 0", shortest(p.period) + "," + shortest(p.acceleration));
    if (i > 0 && !(p.period > floor[i - 1].period)) fail("periods not increasing", shortest(p.period));
  }
  auto same = [&](const std::vector<vantorik::SpectrumPoint>& b) {
    if (b.size() != floor.size()) return false;
    for (std::size_t i = 0; i < b.size(); ++i)
      if (b[i].period != floor[i].period || b[i].acceleration != floor[i].acceleration) return false;
    return true;
  };
  std::vector<vantorik::SpectrumPoint> again;
  if (!readable([&] { again = vantorik::parse_floor(marked(bytes), name); }, name) ||
      !same(again))
    fail("a byte-order mark in front changes the floor", "");
  std::string text = "# T, S\r\n";
  for (const vantorik::SpectrumPoint& p : floor) text += shortest(p.period) + "," + shortest(p.acceleration) + "\r\n";
  if (!readable([&] { again = vantorik::parse_floor(text, name); }, name) || !same(again))
    fail("the floor written as rows reads back otherwise", text);
}

// The text up to the next NUL byte, taken from the front of rest.
std::string_view part(std::string_view& rest) {
  const std::size_t cut = rest.find('\0');
  const std::string_view out = rest.substr(0, cut);
  rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
  return out;
}

std::optional<vantorik::SuiteResult> results(std::string_view spectra, std::string_view profile,
                                             std::string_view records) {
  std::optional<vantorik::SuiteResult> r;
  const std::string_view order[] = {vantorik::files::suite_spectra, vantorik::files::suite_profile,
                                    vantorik::files::suite_records};
  try {
    r = vantorik::parse_suite_results(spectra, profile, records);
  } catch (const vantorik::InputError& e) {
    // Whichever file is refused, it must be named.
    const std::string_view what = e.what();
    std::string_view file = order[0];
    for (std::string_view f : order)
      if (what.rfind(f, 0) == 0) file = f;
    refusal(e, file);
  }
  return r;
}

void resultfiles(std::string_view bytes) {
  const std::string_view spectra = part(bytes), profile = part(bytes), records = bytes;
  const std::optional<vantorik::SuiteResult> r = results(spectra, profile, records);
  if (!r) return;
  const std::size_t n = r->period.size(), m = r->depth.size();
  for (const std::vector<double>* c : {&r->target, &r->site, &r->surface_mean, &r->surface_median, &r->surface_sigma,
                                       &r->ratio_mean, &r->ratio_median, &r->ratio_sigma, &r->input_mean,
                                       &r->in_range})
    if (c->size() != n) fail("suite_spectra.csv's columns of unequal length", std::to_string(c->size()));
  if (!r->floor.empty() && r->floor.size() != n) fail("a floor of another length than the periods", "");
  for (const std::vector<double>* c : {&r->aabs_mean, &r->aabs_median, &r->aabs_sigma, &r->strain_mean,
                                       &r->strain_median, &r->strain_sigma, &r->stress_mean, &r->stress_median,
                                       &r->stress_sigma})
    if (c->size() != m) fail("suite_profile.csv's columns of unequal length", std::to_string(c->size()));
  for (const vantorik::SuiteRecord& x : r->records)
    if (x.folder.rfind(std::string(vantorik::files::suite_records_folder) + "/", 0) != 0)
      fail("a record's folder outside the records' folder", x.folder);

  // What the formatters write of it reads back to the same values: exact for
  // the records' factors, scales and statuses, to the printed digits for
  // the rest (written again, the same bytes).
  const std::string s = vantorik::format_suite_spectra_csv(*r), p = vantorik::format_suite_profile_csv(*r),
                    q = vantorik::format_suite_records_csv(*r);
  const std::optional<vantorik::SuiteResult> again = results(s, p, q);
  if (!again) fail("the formatters' text is refused", s.substr(0, 200) + p.substr(0, 200) + q.substr(0, 200));
  if (vantorik::format_suite_spectra_csv(*again) != s) fail("suite_spectra.csv reads back otherwise", "");
  if (vantorik::format_suite_profile_csv(*again) != p) fail("suite_profile.csv reads back otherwise", "");
  if (vantorik::format_suite_records_csv(*again) != q) fail("suite_records.csv reads back otherwise", q);
  if (again->records.size() != r->records.size()) fail("records lost or gained", q);
  for (std::size_t i = 0; i < r->records.size(); ++i) {
    const vantorik::SuiteRecord &a = r->records[i], &b = again->records[i];
    const bool samefactor = a.factor == b.factor || (std::isnan(a.factor) && std::isnan(b.factor));
    const bool samescale = a.scale == b.scale || (std::isnan(a.scale) && std::isnan(b.scale));
    const bool closemisfit = std::isnan(a.misfit) ? std::isnan(b.misfit)
                                                  : a.misfit == b.misfit ||
                                                        std::fabs(a.misfit - b.misfit) <= 1e-6 + 1e-15 * std::fabs(a.misfit);
    if (a.folder != b.folder || a.entry.file != b.entry.file || a.entry.factor.has_value() != b.entry.factor.has_value() ||
        !samefactor || !samescale || !closemisfit || a.status != b.status)
      fail("a record reads back otherwise", q);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      suitefile(bytes);
      break;
    case 1:
      floorfile(bytes);
      break;
    default:
      resultfiles(bytes);
  }
  return 0;
}
