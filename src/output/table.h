// The result tables of the companion programs: a header row, then rows of
// 13-character scientific fields each followed by a comma, CR LF line ends;
// and the same read back.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vantorik::detail {

// The columns side by side, as many rows as the first column holds.
std::string table(const char* header, std::initializer_list<const std::vector<double>*> columns);

// Rows of `columns` numbers after the header into the vectors of out; a last
// line without its line end is taken as it is, blank trailing lines are not
// rows. Throws InputError (status 2) naming the file and line of any text
// that is not the format.
void readtable(std::string_view bytes, const char* file, const char* header, int columns,
               std::initializer_list<std::vector<double>*> out);

}  // namespace vantorik::detail
