#include "methods/pullback/watch.h"

#include <cmath>
#include <cstdio>
#include <string_view>

#include "input/plausible.h"
#include "output/fields.h"
#include "methods/pullback/modefile.h"
#include "core/diagnostic.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

namespace {

// Notes the first value that is not finite: the file, its line, the column
// and the value as the file shows it.
void note(ResultWatch& w, double v, const char* file, std::int64_t line, const std::string& column) {
  if (!w.nonfinite.empty() || std::isfinite(v)) return;
  std::string field = sci13_6(v);
  field.erase(0, field.find_first_not_of(' '));
  w.infinite = std::isinf(v);
  w.nonfinite = located(file, line) + ", " + column + ": " + field;
}

// The c'th title (from 0) of the response file's header.
std::string responsecolumn(std::size_t c) {
  std::string_view h = labels::response_header;
  for (; c > 0; --c) h.remove_prefix(h.find(',') + 1);
  return std::string(h.substr(0, h.find(',')));
}

// A table column as its header shows it: the group with its open
// parenthesis, the mode number, ")".
std::string table(const char* group, std::int64_t k) { return group + int3(static_cast<std::int32_t>(k)) + ")"; }

void tablerows(ResultWatch& w, const AnalysisState& s, const Matrix& m, const char* group, std::int64_t first) {
  for (std::int64_t i = 1; i <= s.ndepth && w.nonfinite.empty(); ++i) {
    note(w, s.zo(i), files::mode, first + i - 1, labels::depth_column);
    for (std::int64_t k = 1; k <= s.nmode; ++k)
      if (!std::isfinite(m(i, k))) note(w, m(i, k), files::mode, first + i - 1, table(group, k));
  }
}

}  // namespace

void watchmode(ResultWatch& w, const AnalysisState& s) {
  for (int r = 1; r < modalrows; ++r) {
    for (std::int64_t k = 1; k <= s.nmode; ++k) {
      const double v = modalvalue(s, r, k);
      if (!std::isfinite(v))
        note(w, v, files::mode, r + 1, std::string(labels::modal[r]) + " of mode " + std::to_string(k));
    }
  }
  tablerows(w, s, s.phi, labels::shape_group, modalrows + 2);
  tablerows(w, s, s.dphi, labels::slope_group, modalrows + 3 + s.ndepth);
}

void watchresponse(ResultWatch& w, const ResponseRow& row, std::int64_t point) {
  if (w.nonfinite.empty())
    for (std::size_t c = 0; c < row.size(); ++c)
      if (!std::isfinite(row[c])) note(w, row[c], files::response, point + 1, responsecolumn(c));
  if (std::isfinite(row[4]) && (!w.anystrain || row[4] > w.strain)) {
    w.strain = row[4];
    w.strainat = row[0];
    w.anystrain = true;
  }
}

std::string strainnote(const ResultWatch& w, StrainWords words) {
  if (!w.anystrain) return {};
  return strainnote(files::response, w.strain, w.strainat, StrainDriver::spectrum, words);
}

std::string nonfinitemessage(const ResultWatch& w) {
  // An infinity can also come of values far too large: results beyond the
  // range of the numbers.
  return w.nonfinite +
         " is not a finite number, so the results are not usable; the likely cause is a layer or spectrum "
         "value that is not a positive number (density, velocity, velocity coefficient, scale factor, "
         "period, acceleration), or a number read in two (a decimal comma)" +
         (w.infinite ? ", or values so large that the results overflow" : "");
}

}  // namespace vantorik::detail