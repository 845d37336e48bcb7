// The reading of a site's folder: the inputs through the library's site
// reader, the results through its result-file readers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/diagnostic.h"
#include "figure.h"
#include "series.h"

namespace plot {

using vantorik::detail::render;

namespace {

std::string inside(const std::string& folder, const char* name) {
  return folder.empty() || folder == "." ? std::string(name) : folder + "/" + name;
}

// An existing file, whole; it is never created or changed. A file that may be
// left out gives nothing when it is not there.
std::optional<std::string> readfile(const std::string& path, const char* name, bool optional = false) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && optional && errno == ENOENT) return std::nullopt;
  if (fd < 0)
    throw vantorik::InputError(vantorik::exit_runtime,
                               render({.file = name, .what = "cannot open (" + std::string(std::strerror(errno)) + ")"}));
  std::string data;
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      throw vantorik::InputError(vantorik::exit_runtime,
                                 render({.file = name, .what = "cannot read (" + std::string(std::strerror(e)) + ")"}));
    }
    if (n == 0) break;
    data.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

std::string foldername(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
  if (ec) return "";
  std::filesystem::path name = p.filename();
  if (name.empty() || name == ".") name = p.parent_path().filename();
  return name.string();
}

// Whether a value printed in a result file with six significant digits
// (" 0.811631E+00") is the computed value: equal to within one unit of the
// last printed digit.
bool sameprinted(double printed, double computed) {
  if (!std::isfinite(printed) || !std::isfinite(computed)) return false;
  if (computed == 0) return printed == 0;
  const double unit = 1e-6 * std::pow(10.0, std::floor(std::log10(std::fabs(computed))) + 1);
  return std::fabs(printed - computed) <= unit;
}

std::string hertz(double f) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g Hz", f);
  return text;
}

// The natural frequency of a site, or nothing when the site has none.
std::optional<double> naturalfrequency(const vantorik::Site& site) {
  try {
    return vantorik::analyse(site).frequency.at(0);
  } catch (const vantorik::CheckFailed&) {
    return std::nullopt;
  }
}

// A result file's depth rows against the depths the column keeps of
// depth.csv: a file older than depth.csv cannot be drawn beside it.
void samedepths(const char* file, const std::vector<double>& rows, const std::vector<double>& kept,
                const char* rerun) {
  std::size_t differ = 0;
  while (differ < std::min(kept.size(), rows.size()) && sameprinted(rows[differ], kept[differ])) ++differ;
  if (rows.size() == kept.size() && differ == rows.size()) return;
  std::string why = std::string(file) + " has " + std::to_string(rows.size()) + " rows, depth.csv keeps " +
                    std::to_string(kept.size()) + " depths";
  if (rows.size() == kept.size()) {
    char text[160];
    std::snprintf(text, sizeof text, "depth %.6g, depth.csv's depth there is %.6g", rows[differ], kept[differ]);
    why = render({.file = file, .line = static_cast<std::int64_t>(differ + 2), .what = text});
  }
  throw vantorik::Error(vantorik::exit_runtime,
                        why + ": " + file + " is older than depth.csv; run " + rerun + " again");
}

// A method's stresses against the profile drawn (rvt.csv's, ts.csv's): each
// is its strain times the shear modulus rho (cv vs)^2 of its layer, so a
// file of another profile (vantorik-rvt's of layer.csv beside vantorik-eql's
// converged profile, or the files of one method's converged profile beside
// another's) shows in them, though its depths are the same.
template <class Table>
void samemoduli(const char* file, const Table& t, const vantorik::Site& site, const std::string& profile,
                const char* rerun) {
  const std::vector<vantorik::Layer>& rows = site.layers;
  auto modulus = [&](std::size_t m) {
    const double v = rows[m].coefficient * rows[m].velocity;
    return rows[m].density * (v * v);
  };
  std::vector<double> tops;
  for (const vantorik::Layer& row : rows) tops.push_back(row.top);
  for (std::size_t i = 0; i < t.z.size() && i < t.strain.size() && i < t.stress.size(); ++i) {
    const double z = t.z[i], ratio = t.stress[i] / t.strain[i];
    if (!(t.strain[i] > 0) || !std::isfinite(ratio) || rows.size() < 2) continue;
    // The layer holding z; on an interface, the one above. The files hold
    // no depth below the base.
    const std::size_t m = std::min(layerof(z, tops), rows.size() - 2);
    // Both fields hold six digits: their quotient is the modulus to some 1e-5.
    auto near = [&](std::size_t k) { return std::fabs(ratio / modulus(k) - 1) <= 3e-5; };
    // A depth printed next to an interface may stand for either layer.
    const bool below = m + 2 < rows.size() && sameprinted(z, rows[m + 1].top) && near(m + 1);
    const bool above = m > 0 && sameprinted(z, rows[m].top) && near(m - 1);
    if (near(m) || below || above) continue;
    char text[400];
    std::snprintf(text, sizeof text,
                  "the stress over the strain at depth %.6g is %.6g, but the shear modulus of %s there is %.6g: %s is "
                  "of another profile; run %s again",
                  z, ratio, profile.c_str(), modulus(m), file, rerun);
    throw vantorik::Error(vantorik::exit_runtime,
                          render({.file = file, .line = static_cast<std::int64_t>(i + 2), .what = text}));
  }
}

}  // namespace

void matchprofile(Inputs& in, const std::string& folder) {
  const double fs = in.mode.frequency.empty() ? std::nan("") : in.mode.frequency[0];
  const std::string sag = *readfile(inside(folder, vantorik::files::spectrum), vantorik::files::spectrum);
  const std::string depth = *readfile(inside(folder, vantorik::files::depth), vantorik::files::depth);
  std::string tried;
  // vantorik-eql's converged profile first: after vantorik-eql, mode.csv is
  // of it, not of layer.csv.
  if (const auto eq = readfile(inside(folder, vantorik::files::layer_eq), vantorik::files::layer_eq, true)) {
    std::optional<vantorik::Site> site;
    try {
      site = vantorik::parse_site(*eq, sag, depth);
    } catch (const vantorik::Error&) {
      // Not a profile the analysis takes: not the one mode.csv comes from.
    }
    const std::optional<double> f = site ? naturalfrequency(*site) : std::nullopt;
    if (f && sameprinted(fs, *f)) {
      in.site = std::move(*site);
      in.profile = vantorik::files::layer_eq;
    } else {
      tried = std::string(", ") + vantorik::files::layer_eq + (f ? " gives " + hertz(*f) : " gives none");
    }
  }
  if (in.profile != vantorik::files::layer_eq) {
    const std::optional<double> f = naturalfrequency(in.site);
    if (!f || !sameprinted(fs, *f))
      throw vantorik::Error(vantorik::exit_runtime,
                            std::string("mode.csv is older than layer.csv: its natural frequency is ") + hertz(fs) +
                                ", layer.csv gives " + (f ? hertz(*f) : std::string("none")) + tried +
                                "; run vantorik (or vantorik-eql) again");
  }
  const std::vector<double> kept = vantorik::analyse(in.site).depth;
  samedepths(vantorik::files::response, in.response.z, kept, "vantorik (or vantorik-eql)");
  // vantorik-rvt's files drawn over the others must be of the same depths.
  if (in.rvt) {
    samedepths(vantorik::files::rvt, in.rvt->z, kept, "vantorik-rvt");
    samemoduli(vantorik::files::rvt, *in.rvt, in.site, in.profile,
               "vantorik-rvt (for layer.csv) or vantorik-eql --method rvt (for its converged profile)");
  }
  // The nonlinear stresses are the soil's, not the strain times G0: its
  // depths alone tell its files of another site.
  if (in.nl) samedepths(vantorik::files::nl, in.nl->z, kept, "vantorik-timeseries --method nonlinear");
  if (in.ts) {
    samedepths(vantorik::files::ts, in.ts->z, kept, "vantorik-timeseries");
    samemoduli(vantorik::files::ts, *in.ts, in.site, in.profile,
               "vantorik-timeseries (for layer.csv) or vantorik-eql --method timeseries (for its converged profile)");
  }
}

Inputs readinputs(const std::string& folder) {
  Inputs in;
  in.site = vantorik::read_site(folder.empty() ? "." : folder);
  in.mode = vantorik::parse_mode_csv(*readfile(inside(folder, vantorik::files::mode), vantorik::files::mode));
  in.response =
      vantorik::parse_response_csv(*readfile(inside(folder, vantorik::files::response), vantorik::files::response));
  // A malformed file of vantorik-rvt is refused like vantorik's: an overlay
  // silently left out would read as a figure of the pull-back alone.
  if (const auto text = readfile(inside(folder, vantorik::files::rvt), vantorik::files::rvt, true))
    in.rvt = vantorik::parse_rvt_csv(*text);
  if (const auto text = readfile(inside(folder, vantorik::files::rvt_spectra), vantorik::files::rvt_spectra, true))
    in.rvt_spectra = vantorik::parse_rvt_spectra_csv(*text);
  if (const auto text = readfile(inside(folder, vantorik::files::ts), vantorik::files::ts, true))
    in.ts = vantorik::parse_ts_csv(*text);
  if (const auto text = readfile(inside(folder, vantorik::files::ts_spectra), vantorik::files::ts_spectra, true))
    in.ts_spectra = vantorik::parse_ts_spectra_csv(*text);
  if (const auto text = readfile(inside(folder, vantorik::files::ts_surface), vantorik::files::ts_surface, true))
    in.ts_surface = vantorik::parse_ts_surface_csv(*text);
  if (const auto text = readfile(inside(folder, vantorik::files::ts_transfer), vantorik::files::ts_transfer, true))
    in.ts_transfer = vantorik::parse_ts_transfer_csv(*text);
  if (const auto text = readfile(inside(folder, vantorik::files::nl), vantorik::files::nl, true))
    in.nl = vantorik::parse_nl_csv(*text);
  if (const auto text = readfile(inside(folder, vantorik::files::nl_spectra), vantorik::files::nl_spectra, true))
    in.nl_spectra = vantorik::parse_nl_spectra_csv(*text);
  if (const auto text = readfile(inside(folder, vantorik::files::nl_loops), vantorik::files::nl_loops, true))
    in.nl_loops = vantorik::parse_nl_loops_csv(*text);
  in.name = foldername(folder);
  return in;
}

}  // namespace plot
