#include "input/plausible.h"

#include <charconv>
#include <cmath>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

namespace {

bool positive(double v) { return std::isfinite(v) && v > 0; }

// Why a value that must be a positive finite number is not one.
std::string whynot(double v) {
  if (std::isnan(v)) return "is not a number";
  if (std::isinf(v)) return "is not finite";
  return "is not positive";
}

struct Lines {
  std::vector<std::string> shown;
  std::int64_t more = 0;
  void add(std::string line) {
    if (shown.size() < max_warnings)
      shown.push_back("warning: " + line);
    else
      ++more;
  }
};

std::string at(const char* file, std::int64_t row, const char* column) {
  return std::string(file) + ", row " + std::to_string(row) + ", " + column + ": ";
}

void layerrows(Lines& w, const AnalysisState& s) {
  const char* names[3] = {"density", "shear-wave velocity", "velocity coefficient"};
  for (std::int64_t i = 1; i <= s.nlayer + 1; ++i) {
    const double values[3] = {s.rho(i), s.vs(i), s.cv(i)};
    for (int c = 0; c < 3; ++c)
      if (!positive(values[c]))
        w.add(at(files::layer, i, names[c]) + shortest(values[c]) + " " + whynot(values[c]));
    const double h = s.he(i);
    if (!std::isfinite(h)) {
      w.add(at(files::layer, i, "damping ratio") + shortest(h) + " " + whynot(h));
    } else if (h < 0) {
      w.add(at(files::layer, i, "damping ratio") + shortest(h) + " is negative");
    } else if (h >= 1) {
      w.add(at(files::layer, i, "damping ratio") + shortest(h) +
            " is 1 or more: the ratio is a fraction (0.05 for 5 %), a percentage was probably meant");
    }
  }
}

void spectrumrows(Lines& w, const AnalysisState& s) {
  if (!positive(s.sfac))
    w.add(at(files::spectrum, 1, "scale factor") + shortest(s.sfac) + " " + whynot(s.sfac));
  // Periods and accelerations in row order: an acceleration noted before
  // scaling is reported with the period of its row.
  std::size_t next = 0;
  for (std::int64_t j = 1; j <= s.nper; ++j) {
    const double t = s.s_ag0(j, 1);
    if (!positive(t)) w.add(at(files::spectrum, j + 1, "period") + shortest(t) + " " + whynot(t));
    if (next < s.oddsag.size() && s.oddsag[next].first == j) {
      const double a = s.oddsag[next++].second;
      w.add(at(files::spectrum, j + 1, "acceleration") + shortest(a) + " " + whynot(a));
    }
  }
  // Beyond the accelerations kept, only their number is known.
  for (std::int64_t k = static_cast<std::int64_t>(s.oddsag.size()); k < s.noddsag; ++k) ++w.more;
}

}  // namespace

std::string shortest(double v) {
  if (std::isnan(v)) return "nan";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

void noteaccelerations(AnalysisState& s) {
  s.oddsag.clear();
  s.noddsag = 0;
  for (std::int64_t j = 1; j <= s.nper; ++j) {
    const double a = s.s_ag0(j, 2);
    if (positive(a)) continue;
    ++s.noddsag;
    if (s.oddsag.size() < max_warnings) s.oddsag.emplace_back(static_cast<std::int32_t>(j), a);
  }
}

std::vector<std::string> inputwarnings(const AnalysisState& s) {
  Lines w;
  layerrows(w, s);
  spectrumrows(w, s);
  if (s.ndropped > 0) {
    const double bottom = s.zt(s.nlayer + 1);
    w.add(std::string(files::depth) + ": " + std::to_string(s.ndropped) + " of " +
          std::to_string(s.ndropped + s.ndepth) + " depths dropped, outside the column from 0 to " +
          shortest(bottom) + " (the top of the base) or not numbers");
  }
  if (w.more > 0) w.shown.push_back("warning: " + std::to_string(w.more) + " more warnings not shown");
  return std::move(w.shown);
}

std::string createdwarning(std::string_view name) {
  return "warning: " + std::string(name) + " did not exist: created empty";
}

}  // namespace vantorik::detail