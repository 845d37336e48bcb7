// The console: every text in Shift_JIS exactly as iconv encodes its UTF-8
// form, the layout of item lines, and the banner's seven lines.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/console.h"
#include "testutil.h"

using namespace vantorik;

using namespace vantorik::detail;

namespace {

// The bytes a console call writes, caught in memory.
template <class Write>
std::string captured(Write&& write) {
  testutil::CapturedConsole c;
  write(c.con);
  return c.bytes();
}

}  // namespace

TEST(ConsoleText, EveryTextIsTheCodePage932FormOfItsUtf8) {
  // All texts through one iconv run, a line each: the line feed is the same
  // byte in both encodings and no text holds one.
  testutil::TempDir tmp;
  std::string utf8;
  for (const text::Entry& entry : text::all) utf8 += std::string(entry.utf8) + "\n";
  testutil::writefile(tmp.path / "utf8.txt", utf8);
  testutil::Result r = testutil::runcommand("iconv -f UTF-8 -t CP932 utf8.txt", tmp.path);
  if (r.status == 127 || r.err.find("CP932") != std::string::npos) GTEST_SKIP() << "no CP932 iconv: " << r.err;
  ASSERT_EQ(r.status, 0) << r.err;
  std::size_t start = 0;
  for (const text::Entry& entry : text::all) {
    SCOPED_TRACE(entry.utf8);
    const std::size_t end = r.out.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    EXPECT_EQ(std::string(entry.bytes), r.out.substr(start, end - start));
    start = end + 1;
  }
  EXPECT_EQ(start, r.out.size());
}

TEST(ConsoleText, TheListHoldsEveryDeclaredTextOnce) {
  // A text missing from the list would escape the encoding check above.
  const std::string_view declared[] = {text::title,       text::version,      text::rights,   text::done,
                                       text::topdepth,    text::thickness,    text::layerno,  text::inputlayerbad,
                                       text::inputlayereq, text::periodorder, text::comma,    text::pointno,
                                       text::nospectrum,  text::nofrequency};
  ASSERT_EQ(std::size(text::all), std::size(declared));
  for (std::size_t k = 0; k < std::size(declared); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(text::all[k].bytes.data(), declared[k].data());
    EXPECT_EQ(text::all[k].bytes.size(), declared[k].size());
  }
}

TEST(ConsoleLine, ItemLinesAreLaidOutByTheirRules) {
  struct Case {
    const char* why;
    std::string line;
    std::string want;
  } cases[] = {
      {"layer number: text, blank, integer in 11", itemline({text::layerno, 3}),
       " " + std::string(text::layerno) + "           3\r\n"},
      {"inputlayer, first line: one text", itemline({text::inputlayerbad}),
       " " + std::string(text::inputlayerbad) + "\r\n"},
      {"inputlayer, second line: negative integer", itemline({text::inputlayereq, -1}),
       " inputlayer =          -1\r\n"},
      {"period pair: integer first, text after integer", itemline({2, text::comma, 3, text::pointno}),
       "           2 ,           3 " + std::string(text::pointno) + "\r\n"},
      {"no items: CR LF alone", itemline({}), "\r\n"},
      {"two texts touch", itemline({std::string_view("ab"), std::string_view("cd")}), " abcd\r\n"},
      {"an integer between texts", itemline({std::string_view("a"), 0, std::string_view("b")}),
       " a           0 b\r\n"},
      {"the widest integers fill the field", itemline({INT32_MIN, INT32_MAX}), " -2147483648  2147483647\r\n"},
      {"a text is written as it is, blanks included", itemline({std::string_view(" x ")}), "  x \r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(c.line, c.want);
  }
  // writeitems writes that same line.
  EXPECT_EQ(captured([](Console& con) { writeitems(con, {text::layerno, 3}); }),
            itemline({text::layerno, 3}));
}

TEST(ConsoleLine, BannerAndCompletion) {
  const std::string shown = captured([](Console& con) { vantorik::detail::banner(con); });
  EXPECT_EQ(shown, "\r\n\r\n\r\n" + std::string(text::title) +
                        "\r\n--- vantorik ver.220428\r\n--- Copyright (c) 2026 vantorik contributors\r\n\r\n");
  EXPECT_EQ(captured([](Console& con) { completion(con); }), std::string(text::done) + "\r\n\r\n\r\n\r\n");
  EXPECT_EQ(captured([](Console& con) { writeline(con, text::topdepth); }), std::string(text::topdepth) + "\r\n");
  EXPECT_EQ(captured([](Console& con) { writeline(con); }), "\r\n");
}
