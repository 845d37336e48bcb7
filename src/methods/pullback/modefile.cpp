#include "methods/pullback/modefile.h"

#include <string>

#include "output/fields.h"
#include "output/resultfile.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

namespace {

// A modal row: its label, then one 6-digit field and a comma per mode.
void modalrow(ResultFile& f, const AnalysisState& s, int r) {
  std::string row = std::string(labels::modal[r]) + ',';
  char field[sci_width];
  for (std::int64_t k = 1; k <= s.nmode; ++k) {
    sci13_6(field, modalvalue(s, r, k));
    row.append(field, sci_width);
    row += ',';
  }
  writerow(f, row);
}

void tableheader(ResultFile& f, const AnalysisState& s, const char* group) {
  std::string row = std::string(labels::depth_column) + ',';
  char number[3];
  for (std::int32_t k = 1; k <= s.nmode; ++k) {
    int3(number, k);
    row += group;
    row.append(number, 3);
    row += "),";
  }
  writerow(f, row);
}

void tablerows(ResultFile& f, const AnalysisState& s, const Matrix& m) {
  std::string row;
  char field[sci_width];
  for (std::int64_t i = 1; i <= s.ndepth; ++i) {
    row.clear();
    sci13_7(field, s.zo(i));
    row.append(field, sci_width);
    row += ',';
    for (std::int64_t k = 1; k <= s.nmode; ++k) {
      sci13_6(field, m(i, k));
      row.append(field, sci_width);
      row += ',';
    }
    writerow(f, row);
  }
}

}  // namespace

double modalvalue(const AnalysisState& s, int r, std::int64_t k) {
  switch (r) {
    case 1: return s.fn(k);
    // The natural period is formed here, as the row is written.
    case 2: return 1 / s.fn(k);
    case 3: return s.hm(k);
    case 4: return s.cd(k);
    case 5: return s.beta(k);
    case 6: return s.rme(k);
    case 7: return s.absh(k);
    case 8: return s.s_ag(k);
    default: return s.s_db(k);
  }
}

void writemode(const AnalysisState& s, ResultFile f) {
  std::string row = std::string(labels::modal[0]) + ',';
  char number[3];
  for (std::int32_t k = 1; k <= s.nmode; ++k) {
    int3(number, k);
    row.append(number, 3);
    row += ',';
  }
  writerow(f, row);
  for (int r = 1; r < modalrows; ++r) modalrow(f, s, r);
  tableheader(f, s, labels::shape_group);
  tablerows(f, s, s.phi);
  tableheader(f, s, labels::slope_group);
  tablerows(f, s, s.dphi);
  closeresult(f);
}

}  // namespace vantorik::detail