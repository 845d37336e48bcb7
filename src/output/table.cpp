#include "output/table.h"

#include <optional>

#include "core/diagnostic.h"
#include "input/reader.h"
#include "output/fields.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

std::string table(const char* header, std::initializer_list<const std::vector<double>*> columns) {
  std::string out = header;
  out += "\r\n";
  const std::size_t rows = (*columns.begin())->size();
  for (const std::vector<double>* c : columns)
    if (c->size() != rows)
      throw UsageError(std::string("vantorik: the columns of ") + header + " hold " + std::to_string(rows) +
                       " and " + std::to_string(c->size()) + " values; a table needs as many in each");
  char field[vantorik::detail::sci_width];
  for (std::size_t i = 0; i < rows; ++i) {
    for (const std::vector<double>* c : columns) {
      vantorik::detail::sci13_6(field, (*c)[i]);
      out.append(field, vantorik::detail::sci_width);
      out += ',';
    }
    out += "\r\n";
  }
  return out;
}

void tablerow(std::string& out, std::initializer_list<double> values) {
  char field[vantorik::detail::sci_width];
  for (double x : values) {
    vantorik::detail::sci13_6(field, x);
    out.append(field, vantorik::detail::sci_width);
    out += ',';
  }
  out += "\r\n";
}

namespace {

[[noreturn]] void bad(const char* file, std::size_t line, const std::string& what, std::size_t value = 0,
                      std::optional<std::string_view> text = {}, const std::string& allowed = {}) {
  throw InputError(exit_runtime, render({.file = file,
                                         .line = static_cast<std::int64_t>(line),
                                         .what = what,
                                         .value = value,
                                         .text = text,
                                         .allowed = allowed}));
}

}  // namespace

void readtable(std::string_view bytes, const char* file, const char* header, int columns,
               std::initializer_list<std::vector<double>*> out) {
  std::size_t line = 0;
  std::size_t pos = 0;
  bool seenheader = false;
  while (pos < bytes.size()) {
    std::size_t end = bytes.find('\n', pos);
    std::string_view text = bytes.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos);
    pos = end == std::string_view::npos ? bytes.size() : end + 1;
    ++line;
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (!seenheader) {
      if (text != header) bad(file, line, "bad header", 0, text, quoted(header));
      seenheader = true;
      continue;
    }
    if (text.empty() && pos >= bytes.size()) break;
    int column = 0;
    auto target = out.begin();
    while (column < columns) {
      const std::size_t comma = text.find(',');
      if (comma == std::string_view::npos)
        bad(file, line, "expected " + std::to_string(columns) + " values, found " + std::to_string(column));
      std::string_view field = text.substr(0, comma);
      text.remove_prefix(comma + 1);
      while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
      double v;
      ++column;
      if (!parsereal(field, v)) bad(file, line, "bad real number", static_cast<std::size_t>(column), field);
      (*target++)->push_back(v);
    }
    if (!text.empty()) bad(file, line, "more than " + std::to_string(columns) + " values");
  }
  if (!seenheader) bad(file, 1, "no header", 0, {}, quoted(header));
}

std::string spectratable(const std::vector<double>& period, const std::vector<double>& design,
                         const std::vector<double>& input, const std::vector<double>& basetop,
                         const std::vector<double>& surface) {
  if (design.empty()) return table(labels::spectra_nodesign_header, {&period, &input, &basetop, &surface});
  return table(labels::spectra_header, {&period, &design, &input, &basetop, &surface});
}

void readspectra(std::string_view bytes, const char* file, bool designoptional, std::vector<double>& period,
                 std::vector<double>& design, std::vector<double>& input, std::vector<double>& basetop,
                 std::vector<double>& surface) {
  const std::string_view nodesign = labels::spectra_nodesign_header;
  const bool without = designoptional && bytes.substr(0, nodesign.size()) == nodesign &&
                       bytes.substr(nodesign.size(), 1) != ",";
  if (without)
    readtable(bytes, file, labels::spectra_nodesign_header, labels::spectra_nodesign_columns,
              {&period, &input, &basetop, &surface});
  else
    readtable(bytes, file, labels::spectra_header, labels::spectra_columns,
              {&period, &design, &input, &basetop, &surface});
}

}  // namespace vantorik::detail
