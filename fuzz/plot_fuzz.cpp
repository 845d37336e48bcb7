// Fuzz target of vantorik-plot's readers and axes. The first byte chooses:
//   0  the bytes are a "mode.csv"        1  the bytes are a "response.csv"
//   2  the bytes are doubles for a linear and a logarithmic axis
//   3  a "mode.csv" and a "response.csv", split at the first NUL byte, and
//      after further NUL bytes an "rvt.csv", an "rvt_spectra.csv", an
//      "nl.csv", an "nl_spectra.csv" and an "nl_loops.csv" (each left out
//      when empty), drawn as the whole figure over a small fixed site
//   7  a suite's "suite_spectra.csv", "suite_profile.csv" and
//      "suite_records.csv", then one "ts_spectra.csv" and one "ts.csv" taken
//      for every record's, and an "rvt_spectra.csv" when there is more, split
//      at NUL bytes, drawn as the suite's figure (--suite) over the same site
//      (any first byte of 3 modulo 4: 3 for the figure, 7 for the suite's)
// A reader may refuse its text only with an InputError of status 2 that names
// the file and a line (a suite's file may be refused as a whole, "file: ...");
// an axis must have a finite increasing range with a
// bounded number of ticks inside it; a figure must be complete SVG whose
// coordinates are all numbers. Anything else (a crash, a sanitizer report,
// another exception) is a fault.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "axis.h"
#include "figure.h"
#include "fail.h"
#include "vantorik/vantorik.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) { fuzzing::fail("plot_fuzz", what, detail); }

// A reader's refusal of file's text; whole: it may name the file alone.
void refusal(const vantorik::InputError& e, const char* file, bool whole = false) {
  if (e.status != vantorik::exit_runtime) fail("reader refused with a status other than 2", e.what());
  const std::string_view what = e.what();
  if (what.rfind(std::string(file) + ", line ", 0) != 0 && !(whole && what.rfind(std::string(file) + ": ", 0) == 0))
    fail("diagnostic does not name the file and line", e.what());
}

template <class Read>
bool readable(Read read, const char* file) {
  try {
    read();
    return true;
  } catch (const vantorik::InputError& e) {
    refusal(e, file);
    return false;
  }
}

void checkaxis(const plot::Axis& a, const std::vector<double>& v) {
  if (!(std::isfinite(a.lo) && std::isfinite(a.hi) && a.lo < a.hi)) fail("axis range", std::to_string(a.lo));
  if (a.ticks.empty() || a.ticks.size() > 40 || a.labels.size() != a.ticks.size()) fail("axis ticks", "");
  for (double t : a.ticks)
    if (!(a.fraction(t) >= -1e-9 && a.fraction(t) <= 1 + 1e-9)) fail("tick outside the axis", std::to_string(t));
  for (double x : v)
    if (std::isfinite(x) && (!a.log || x >= plot::least_log) && !(a.fraction(x) >= -1e-9 && a.fraction(x) <= 1 + 1e-9))
      fail("value outside the axis", std::to_string(x));
}

vantorik::Site smallsite() {
  vantorik::Site s;
  s.layers = {{0, 1.8, 200, 1, 0.05}, {8, 1.9, 250, 1.2, 0.03}, {20, 2.0, 400, 1, 0.02}};
  s.input_row = 3;
  s.spectrum = {{0.1, 6}, {0.4, 6}, {1.0, 6}};
  s.depths = {0, 5, 10};
  return s;
}

// The text up to the next NUL byte, taken from the front of rest; none when
// rest is already used up.
std::optional<std::string_view> part(std::optional<std::string_view>& rest) {
  if (!rest) return std::nullopt;
  const std::string_view all = *rest;
  const std::size_t cut = all.find('\0');
  if (cut == std::string_view::npos)
    rest.reset();
  else
    rest = all.substr(cut + 1);
  return all.substr(0, cut);
}

// A complete SVG document whose coordinates are all numbers.
void checksvg(const std::string& svg) {
  if (svg.size() < 8 || svg.compare(svg.size() - 8, 8, "</svg>\r\n") != 0) fail("figure not complete", "");
  for (const char* bad : {"\"nan", "\"inf", "\"-nan", "\"-inf", " nan", " inf"})
    if (svg.find(bad) != std::string::npos) fail("a coordinate that is not a number", bad);
}

void drawsuite(std::string_view bytes) {
  std::optional<std::string_view> rest = bytes;
  const std::string_view spectra = *part(rest);
  const std::string_view profile = part(rest).value_or(""), records = part(rest).value_or("");
  const std::string_view tsspectra = part(rest).value_or(""), ts = part(rest).value_or("");
  const std::optional<std::string_view> rvt = part(rest);
  plot::SuiteInputs in;
  in.site = smallsite();
  // The suite's three files are read as one; whichever is refused must be named.
  try {
    in.result = vantorik::parse_suite_results(spectra, profile, records);
  } catch (const vantorik::InputError& e) {
    const std::string_view what = e.what();
    const char* file = vantorik::files::suite_spectra;
    for (const char* f : {vantorik::files::suite_profile, vantorik::files::suite_records})
      if (what.rfind(f, 0) == 0) file = f;
    refusal(e, file, true);
    return;
  }
  vantorik::TsSpectraTable t;
  vantorik::TsTable z;
  if (!readable([&] { t = vantorik::parse_ts_spectra_csv(tsspectra); }, vantorik::files::ts_spectra)) return;
  if (!readable([&] { z = vantorik::parse_ts_csv(ts); }, vantorik::files::ts)) return;
  in.spectra.assign(in.result.records.size(), t);
  in.peaks.assign(in.result.records.size(), z);
  if (rvt && !readable([&] { in.rvt_spectra = vantorik::parse_rvt_spectra_csv(*rvt); }, vantorik::files::rvt_spectra))
    return;
  checksvg(plot::suitefigure(in, plot::Options{}));
}

void drawfigure(std::string_view bytes) {
  std::optional<std::string_view> rest = bytes;
  const std::string_view mode = *part(rest);
  const std::string_view response = part(rest).value_or("");
  // The further files in order; an empty one is not in the folder.
  auto further = [&] {
    std::optional<std::string_view> p = part(rest);
    return p && p->empty() ? std::nullopt : p;
  };
  const std::optional<std::string_view> rvt = further(), spectra = further();
  const std::optional<std::string_view> nl = further(), nlspectra = further(), nlloops = further();
  plot::Inputs in;
  in.site = smallsite();
  in.name = "fuzz";
  if (!readable([&] { in.mode = vantorik::parse_mode_csv(mode); }, vantorik::files::mode)) return;
  if (!readable([&] { in.response = vantorik::parse_response_csv(response); }, vantorik::files::response)) return;
  if (rvt && !readable([&] { in.rvt = vantorik::parse_rvt_csv(*rvt); }, vantorik::files::rvt)) return;
  if (spectra && !readable([&] { in.rvt_spectra = vantorik::parse_rvt_spectra_csv(*spectra); }, vantorik::files::rvt_spectra))
    return;
  if (nl && !readable([&] { in.nl = vantorik::parse_nl_csv(*nl); }, vantorik::files::nl)) return;
  if (nlspectra && !readable([&] { in.nl_spectra = vantorik::parse_nl_spectra_csv(*nlspectra); }, vantorik::files::nl_spectra))
    return;
  if (nlloops && !readable([&] { in.nl_loops = vantorik::parse_nl_loops_csv(*nlloops); }, vantorik::files::nl_loops))
    return;
  checksvg(plot::figure(in, plot::Options{}));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 4) {
    case 0:
      readable([&] { vantorik::parse_mode_csv(bytes); }, vantorik::files::mode);
      break;
    case 1:
      readable([&] { vantorik::parse_response_csv(bytes); }, vantorik::files::response);
      break;
    case 2: {
      std::vector<double> v(bytes.size() / 8);
      if (!v.empty()) std::memcpy(v.data(), bytes.data(), v.size() * 8);
      checkaxis(plot::linear(v, 1 + static_cast<int>(data[0] / 4 % 8)), v);
      checkaxis(plot::logarithmic(v), v);
      if (v.size() >= 2) checkaxis(plot::range(v[0], v[1], 5), {});
      break;
    }
    default:
      if (data[0] / 4 % 2)
        drawsuite(bytes);
      else
        drawfigure(bytes);
  }
  return 0;
}
