// The one renderer of a diagnostic about a file's text: every reader (the
// site's files, curves.csv, soils.csv, the records, the result files read
// back, the plotter's folder) and the programs' option values say where,
// what, which value, what is allowed and the likely cause in one wording,
// the record reader's:
//
//   layer.csv, line 2: bad real number in value 1 ("abc"); likely cause: ...
//
// A value is shown escaped, so that a message holds printable ASCII only:
// no NUL, CR, byte-order mark or terminal control reaches standard error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantorik::detail {

struct Diagnostic {
  std::string_view file = {};                 // the file's name as the caller opened it, or the option ("--tol")
  std::int64_t line = 0;                      // from 1; 0: the file as a whole
  std::string_view what = {};                 // what is wrong: "bad real number", "end of file before value 3"
  std::size_t value = 0;                      // the value's place on its line, from 1; 0: none named
  std::optional<std::string_view> text = {};  // the value as read, shown escaped and quoted
  std::string_view allowed = {};              // what is allowed: "a number in (0, 1]"
  std::string_view cause = {};                // what most likely made it so
};

// "file, line 2: what in value 1 ("text"); expected allowed; likely cause:
// cause", each part left out when it is not given.
std::string render(const Diagnostic& d);

// Where a diagnostic of a file starts: "file, line 2", or "file" for line 0.
std::string located(std::string_view file, std::int64_t line);

// A value's text as a diagnostic shows it, without quotes: printable ASCII as
// it is (a quote and a backslash escaped), \t and \r, a UTF-8 character as \u
// and its code point (a byte-order mark is \uFEFF), any other byte as \x and
// its value; at most `most` characters of the text, then "...".
std::string shown(std::string_view text, std::size_t most = 40);

// The same, in double quotes.
std::string quoted(std::string_view text, std::size_t most = 40);

// The length of the UTF-8 sequence at the start of t and its code point; 0
// when the bytes are not one (a stray byte, an overlong form, a surrogate).
std::size_t utf8char(std::string_view t, char32_t& cp);

}  // namespace vantorik::detail
