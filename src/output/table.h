// The result tables of the companion programs: a header row, then rows of
// 13-character scientific fields each followed by a comma, CR LF line ends;
// and the same read back.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vantorik::detail {

// One row of such a table appended to out: a program that writes its rows as
// they are found keeps no columns.
void tablerow(std::string& out, std::initializer_list<double> values);

// The bytes of a row of n values: each a 13-character field and its comma, then CR LF.
inline constexpr std::size_t tablerowsize(std::size_t n) { return n * 14 + 2; }

// The columns side by side, as many rows as the first column holds.
std::string table(const char* header, std::initializer_list<const std::vector<double>*> columns);

// Rows of `columns` numbers after the header into the vectors of out; a last
// line without its line end is taken as it is, blank trailing lines are not
// rows. Throws InputError (status 2) naming the file and line of any text
// that is not the format.
void readtable(std::string_view bytes, const char* file, const char* header, int columns,
               std::initializer_list<std::vector<double>*> out);

// Every method's spectra file (labels::spectra_header): the period, the
// design, input, base-top and surface spectra; without the design column
// when design is empty.
std::string spectratable(const std::vector<double>& period, const std::vector<double>& design,
                         const std::vector<double>& input, const std::vector<double>& basetop,
                         const std::vector<double>& surface);

// A spectra file read back into t. designoptional: the file may leave the
// design column out (a site without a design spectrum); otherwise the header
// must be the one with it.
void readspectra(std::string_view bytes, const char* file, bool designoptional, std::vector<double>& period,
                 std::vector<double>& design, std::vector<double>& input, std::vector<double>& basetop,
                 std::vector<double>& surface);

}  // namespace vantorik::detail
