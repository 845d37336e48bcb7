#include "output/modefile.h"

#include <string>

#include "output/fields.h"
#include "output/resultfile.h"
#include "vantorik/vantorik.h"

namespace vantorik {

namespace {

// A modal row: its label, then one 6-digit field and a comma per mode.
template <class Value>
void modalrow(ResultFile& f, const AnalysisState& s, int label, Value value) {
  std::string row = std::string(labels::modal[label]) + ',';
  char field[sci_width];
  for (std::int64_t k = 1; k <= s.nmode; ++k) {
    sci13_6(field, value(k));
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

void writemode(const AnalysisState& s, ResultFile f) {
  std::string row = std::string(labels::modal[0]) + ',';
  char number[3];
  for (std::int32_t k = 1; k <= s.nmode; ++k) {
    int3(number, k);
    row.append(number, 3);
    row += ',';
  }
  writerow(f, row);
  modalrow(f, s, 1, [&](std::int64_t k) { return s.fn(k); });
  // The natural period is formed here, as the row is written.
  modalrow(f, s, 2, [&](std::int64_t k) { return 1 / s.fn(k); });
  modalrow(f, s, 3, [&](std::int64_t k) { return s.hm(k); });
  modalrow(f, s, 4, [&](std::int64_t k) { return s.cd(k); });
  modalrow(f, s, 5, [&](std::int64_t k) { return s.beta(k); });
  modalrow(f, s, 6, [&](std::int64_t k) { return s.rme(k); });
  modalrow(f, s, 7, [&](std::int64_t k) { return s.absh(k); });
  modalrow(f, s, 8, [&](std::int64_t k) { return s.s_ag(k); });
  modalrow(f, s, 9, [&](std::int64_t k) { return s.s_db(k); });
  tableheader(f, s, labels::shape_group);
  tablerows(f, s, s.phi);
  tableheader(f, s, labels::slope_group);
  tablerows(f, s, s.dphi);
  closeresult(f);
}

}  // namespace vantorik
