// The two result files read back. The layout is the one the writers give
// (every row ends with a comma, CR LF line ends, 13-character fields), but
// the text may have been edited by hand since: a line end without CR, blanks
// around a value, a missing final comma or final line end, and blank lines at
// the end are taken; anything else is refused with the file and line named.
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "core/diagnostic.h"
#include "input/reader.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

namespace {

struct Row {
  std::int64_t line = 0;
  std::vector<std::string_view> fields;
};

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The comma-separated fields of one record; the comma that ends a row leaves
// no field behind it.
std::vector<std::string_view> split(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t pos = 0;
  for (;;) {
    const std::size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) {
      if (pos < text.size() || out.empty()) out.push_back(trim(text.substr(pos)));
      break;
    }
    out.push_back(trim(text.substr(pos, comma - pos)));
    pos = comma + 1;
  }
  return out;
}

// The records of a file; blank records at its end are dropped.
std::vector<Row> rows(std::string_view bytes) {
  std::vector<Row> out;
  std::size_t pos = 0;
  for (std::int64_t line = 1; pos < bytes.size(); ++line) {
    std::size_t end = bytes.find('\n', pos);
    if (end == std::string_view::npos) end = bytes.size();
    std::size_t stop = end;
    if (stop > pos && bytes[stop - 1] == '\r') --stop;
    out.push_back({line, split(bytes.substr(pos, stop - pos))});
    pos = end + 1;
  }
  while (!out.empty() && out.back().fields.size() == 1 && out.back().fields[0].empty()) out.pop_back();
  return out;
}

[[noreturn]] void bad(const char* file, std::int64_t line, const std::string& what) {
  throw InputError(exit_runtime, render({.file = file, .line = line, .what = what}));
}

// A value of the row that is not what its place holds.
[[noreturn]] void badvalue(const char* file, const Row& r, const char* what, std::size_t index,
                           const std::string& allowed = {}) {
  throw InputError(exit_runtime, render({.file = file,
                                         .line = r.line,
                                         .what = what,
                                         .value = index + 1,
                                         .text = r.fields[index],
                                         .allowed = allowed}));
}

double number(const char* file, const Row& r, std::size_t index) {
  double v = 0;
  if (r.fields[index].empty() || !parsereal(r.fields[index], v)) badvalue(file, r, "bad real number", index);
  return v;
}

void count(const char* file, const Row& r, std::size_t want) {
  if (r.fields.size() != want)
    bad(file, r.line, std::to_string(want) + " values expected, " + std::to_string(r.fields.size()) + " found");
}

// A row that must start with `label`; the end of the file is line last + 1.
const Row& labelled(const char* file, const std::vector<Row>& rs, std::size_t index, std::string_view label) {
  if (index >= rs.size()) {
    const std::int64_t line = rs.empty() ? 1 : rs.back().line + 1;
    bad(file, line, "the file ends before the row \"" + std::string(label) + ",\"");
  }
  if (rs[index].fields[0] != label) bad(file, rs[index].line, "expected the row \"" + std::string(label) + ",\"");
  return rs[index];
}

// "zo," and one group per mode: "phi(  1)", "phi(  2)", ...
void tableheader(const char* file, const Row& r, const char* group, int nmode) {
  count(file, r, static_cast<std::size_t>(nmode) + 1);
  const std::string_view g = group;
  for (int k = 1; k <= nmode; ++k) {
    const std::string_view f = r.fields[static_cast<std::size_t>(k)];
    std::int32_t n = 0;
    const bool ok = f.size() > g.size() + 1 && f.substr(0, g.size()) == g && f.back() == ')' &&
                    parseint(trim(f.substr(g.size(), f.size() - g.size() - 1)), n) && n == k;
    if (!ok) badvalue(file, r, "bad column title", static_cast<std::size_t>(k), quoted(std::string(group) + std::to_string(k) + ")"));
  }
}

// Rows of a depth table from `index` up to the next "zo," row or the end.
std::size_t table(const char* file, const std::vector<Row>& rs, std::size_t index, int nmode,
                  std::vector<double>& depth, std::vector<double>& values) {
  for (; index < rs.size() && rs[index].fields[0] != labels::depth_column; ++index) {
    const Row& r = rs[index];
    count(file, r, static_cast<std::size_t>(nmode) + 1);
    depth.push_back(number(file, r, 0));
    for (std::size_t k = 1; k <= static_cast<std::size_t>(nmode); ++k) values.push_back(number(file, r, k));
  }
  return index;
}

bool same(double a, double b) { return a == b || (a != a && b != b); }

}  // namespace

ModeTable parse_mode_csv(std::string_view bytes) {
  const char* file = files::mode;
  const std::vector<Row> rs = rows(bytes);
  const Row& head = labelled(file, rs, 0, labels::modal[0]);
  if (head.fields.size() < 2) bad(file, head.line, "no mode numbers");
  if (head.fields.size() > 1000000) bad(file, head.line, "more modes than any run gives");
  ModeTable t;
  t.nmode = static_cast<int>(head.fields.size() - 1);
  for (std::size_t k = 1; k < head.fields.size(); ++k) {
    std::int32_t n = 0;
    if (!parseint(head.fields[k], n) || n != static_cast<std::int32_t>(k))
      badvalue(file, head, "bad mode number", k, "the mode number " + std::to_string(k));
  }
  std::vector<double>* modal[9] = {&t.frequency, &t.period, &t.damping, &t.cd, &t.beta, &t.rme, &t.absh, &t.s_ag, &t.s_db};
  for (std::size_t r = 0; r < 9; ++r) {
    const Row& row = labelled(file, rs, r + 1, labels::modal[r + 1]);
    count(file, row, static_cast<std::size_t>(t.nmode) + 1);
    for (std::size_t k = 1; k <= static_cast<std::size_t>(t.nmode); ++k) modal[r]->push_back(number(file, row, k));
  }
  tableheader(file, labelled(file, rs, 10, labels::depth_column), labels::shape_group, t.nmode);
  const std::size_t slopes = table(file, rs, 11, t.nmode, t.depth, t.phi);
  tableheader(file, labelled(file, rs, slopes, labels::depth_column), labels::slope_group, t.nmode);
  std::vector<double> depth;
  const std::size_t end = table(file, rs, slopes + 1, t.nmode, depth, t.dphi);
  if (end < rs.size()) bad(file, rs[end].line, "a third table after the slope table");
  if (depth.size() != t.depth.size()) {
    const std::int64_t line = rs.back().line;
    bad(file, line, std::to_string(t.depth.size()) + " rows of the mode shape but " + std::to_string(depth.size()) +
                        " rows of its slope");
  }
  for (std::size_t i = 0; i < depth.size(); ++i)
    if (!same(depth[i], t.depth[i]))
      bad(file, rs[slopes + 1 + i].line, "the depth differs from row " + std::to_string(i + 1) + " of the mode shape");
  return t;
}

ResponseTable parse_response_csv(std::string_view bytes) {
  const char* file = files::response;
  const std::vector<Row> rs = rows(bytes);
  const std::vector<std::string_view> header = split(labels::response_header);
  if (rs.empty() || rs[0].fields != header)
    throw InputError(exit_runtime, render({.file = file,
                                           .line = 1,
                                           .what = rs.empty() ? "no header" : "bad header",
                                           .allowed = quoted(labels::response_header)}));
  ResponseTable t;
  std::vector<double>* columns[] = {&t.z, &t.amax, &t.vmax, &t.dmax, &t.strain, &t.stress};
  static_assert(std::size(columns) == labels::response_columns);
  for (std::size_t i = 1; i < rs.size(); ++i) {
    count(file, rs[i], labels::response_columns);
    for (std::size_t c = 0; c < std::size(columns); ++c) columns[c]->push_back(number(file, rs[i], c));
  }
  return t;
}

}  // namespace vantorik
