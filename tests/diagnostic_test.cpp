// The one renderer of a file's diagnostic: its parts in the record reader's
// order and wording, each left out when not given, and a value shown in
// printable ASCII whatever bytes it holds.
#include <gtest/gtest.h>

#include <string>

#include "core/diagnostic.h"

using vantorik::detail::Diagnostic;
using vantorik::detail::render;
using vantorik::detail::shown;

TEST(Diagnostic, RendersThePartsGivenInTheReadersOrder) {
  const struct {
    const char* why;
    Diagnostic d;
    const char* message;
  } cases[] = {
      {"a file as a whole", {.file = "depth.csv", .what = "cannot open (No such file or directory)"},
       "depth.csv: cannot open (No such file or directory)"},
      {"a line, with the likely cause",
       {.file = "layer.csv", .line = 4, .what = "end of file before value 1", .cause = "an empty line"},
       "layer.csv, line 4: end of file before value 1; likely cause: an empty line"},
      {"a value by its place and text",
       {.file = "rvt.csv", .line = 3, .what = "bad real number", .value = 3, .text = "abc"},
       "rvt.csv, line 3: bad real number in value 3 (\"abc\")"},
      {"an empty value is still shown, as two quotes",
       {.file = "mode.csv", .line = 2, .what = "bad real number", .value = 2, .text = ""},
       "mode.csv, line 2: bad real number in value 2 (\"\")"},
      {"what is allowed before the likely cause",
       {.file = "soils.csv", .line = 1, .what = "x", .value = 1, .text = "y", .allowed = "z", .cause = "w"},
       "soils.csv, line 1: x in value 1 (\"y\"); expected z; likely cause: w"},
      {"an option's value: the option in place of the file",
       {.file = "--tol", .what = "bad value", .text = "0", .allowed = "a number in (0, 1)"},
       "--tol: bad value (\"0\"); expected a number in (0, 1)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(render(c.d), c.message);
  }
}

TEST(Diagnostic, ShowsEveryByteOfAValueAsPrintableAscii) {
  using namespace std::string_literals;
  const struct {
    const char* why;
    std::string text;
    const char* shown;
  } cases[] = {
      {"printable ASCII as it is", "0.5x", "0.5x"},
      {"a quote and a backslash escaped, so the quotes around a value stay its ends", "a\"b\\c", "a\\\"b\\\\c"},
      {"a NUL byte", "1\0"s "2", "1\\x002"},
      {"a tab, a carriage return and a line feed", "a\tb\rc\nd", "a\\tb\\rc\\x0Ad"},
      {"a terminal's escape byte", "\x1B[2J", "\\x1B[2J"},
      {"a byte-order mark", "\xEF\xBB\xBF" "1", "\\uFEFF1"},
      {"a UTF-8 character by its code point, one beyond 16 bits too", "\xE6\xB7\xB1 \xF0\x9F\x98\x80",
       "\\u6DF1 \\U0001F600"},
      {"a byte that is no UTF-8 (Shift_JIS)", "\x94\x53", "\\x94S"},
      {"a UTF-8 sequence cut short", "\xE6\xB7", "\\xE6\\xB7"},
      {"40 characters, then the rest left out", std::string(41, '7'), "7777777777777777777777777777777777777777..."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(shown(c.text), c.shown);
  }
}
