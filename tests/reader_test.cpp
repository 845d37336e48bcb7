// The record reader: record counts, the free-form field syntax of readlist,
// the number forms it accepts, and the exact diagnostics of every fault.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "input/reader.h"
#include "core/stop.h"
#include "testutil.h"

using namespace vantorik;

using namespace vantorik::detail;

namespace {

using testutil::stopmessage;

// The value a target holds before the call; a target left alone keeps it.
constexpr double kept = -77.0;
const double inf = std::numeric_limits<double>::infinity();
const double qnan = std::numeric_limits<double>::quiet_NaN();

InputFile memfile(std::string data, std::string name = "layer.csv") {
  InputFile f;
  f.name = std::move(name);
  f.data = std::move(data);
  f.open = true;
  return f;
}

// One readlist call with targets of the given kinds ('r' real, 'i' integer),
// every target set to `kept` first; the values come back as doubles.
std::vector<double> readrow(InputFile& f, const std::string& kinds) {
  std::vector<double> reals(kinds.size(), kept);
  std::vector<std::int32_t> ints(kinds.size(), static_cast<std::int32_t>(kept));
  std::vector<Target> targets;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    if (kinds[k] == 'i')
      targets.emplace_back(&ints[k]);
    else
      targets.emplace_back(&reals[k]);
  }
  readlist(f, std::span<const Target>(targets));
  std::vector<double> out;
  for (std::size_t k = 0; k < kinds.size(); ++k) out.push_back(kinds[k] == 'i' ? ints[k] : reals[k]);
  return out;
}

// Equal as doubles, with NaN equal to NaN and the sign of zero significant.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

std::string shownvalues(const std::vector<double>& v) {
  std::string s;
  char buf[40];
  for (double x : v) {
    std::snprintf(buf, sizeof buf, "%.17g ", x);
    s += buf;
  }
  return s;
}


}  // namespace

TEST(CountRows, RecordsAreLinesWithTheTailAsOneMore) {
  struct Case {
    const char* why;
    std::string bytes;
    std::int32_t records;
  } cases[] = {
      {"an empty file has no records", "", 0},
      {"a lone line feed is one empty record", "\n", 1},
      {"two lines, each with its line end", "1\n2\n", 2},
      {"bytes after the last line feed are one more record", "1\n2", 2},
      {"an empty last line is a record of its own", "1\n2\n\n", 3},
      {"CR LF counts as one line end", "1\r\n2\r\n", 2},
      {"a line of blanks is a record", "1\n  \t\n2\n", 3},
      {"a CR without LF does not end a record", "1\r2\r", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputFile f = memfile(c.bytes);
    EXPECT_EQ(countrows(f), c.records);
    // Counting twice gives the same answer, and a rewind leads back to the start.
    EXPECT_EQ(countrows(f), c.records);
    rewind(f);
    EXPECT_EQ(f.pos, 0u);
    EXPECT_EQ(f.line, 1);
  }
}

TEST(ReadList, RowsFillTheirTargets) {
  struct Case {
    const char* why;
    std::string row;
    std::string kinds;
    std::vector<double> want;
  } cases[] = {
      {"comma, semicolon, blanks around them, and blanks alone", "0, 1.8 ,150;1  0.05\n", "rrrrr", {0, 1.8, 150, 1, 0.05}},
      {"tabs separate", "0\t1.8\t\t150 \t1\t0.05\n", "rrrrr", {0, 1.8, 150, 1, 0.05}},
      {"an empty field keeps its target", "0,,150,1,0.05\n", "rrrrr", {0, kept, 150, 1, 0.05}},
      {"blanks between two commas still make an empty field", "0, ,150 ; ;0.05\n", "rrrrr", {0, kept, 150, kept, 0.05}},
      {"a leading comma is an empty field", ",1,2\n", "rrr", {kept, 1, 2}},
      {"two leading commas are two empty fields", ",,2\n", "rrr", {kept, kept, 2}},
      {"further columns are skipped", "0,1.8,150,1,0.05,clay,extra\n", "rrrrr", {0, 1.8, 150, 1, 0.05}},
      {"non-ASCII text behind the values is skipped", "3 \x94\x53\x93\x79 x\n", "r", {3}},
      {"a short row goes on with the next line", "0,1.8,150,1\n9,99,bad\n", "rrrrr", {0, 1.8, 150, 1, 9}},
      {"a comma before the line end makes no empty field", "1,\n2\n", "rr", {1, 2}},
      {"a comma at the end and another at the start of the next line", "1,\n,3\n", "rrr", {1, kept, 3}},
      {"blank lines while values are wanted are passed over", "1\n\n \t\n2\n", "rr", {1, 2}},
      {"blank lines before the first value make no empty fields", "\n\n  \n1,2\n", "rr", {1, 2}},
      {"a decimal comma splits the number", "1,5\n", "rr", {1, 5}},
      {"repeat count", "3*2.5,1,2\n", "rrrrr", {2.5, 2.5, 2.5, 1, 2}},
      {"repeat count with blanks as separators", "2*7 8\n", "rrr", {7, 7, 8}},
      {"repeat count cut off at the call's end", "9*4\n", "rr", {4, 4}},
      {"r* gives r empty fields", "2*,5,6\n", "rrrr", {kept, kept, 5, 6}},
      {"r* at the line end gives r empty fields", "1,2*\n3\n", "rrrr", {1, kept, kept, 3}},
      {"repeat count into integers", "2*-3 4\n", "iii", {-3, -3, 4}},
      {"slash keeps the remaining targets", "1.5/\n", "rrrrr", {1.5, kept, kept, kept, kept}},
      {"slash after blanks and a comma", "1.5 , /9\n", "rrr", {1.5, kept, kept}},
      {"slash first keeps every target", "/ 1 2\n", "rr", {kept, kept}},
      {"a trailing comma behind the last value changes nothing", "1,2,\n", "rr", {1, 2}},
      {"a last line without line end", "4 5", "rr", {4, 5}},
      {"CR LF ends the value", "1.5\r\n", "r", {1.5}},
      {"exponent e", "1.0e-2\n", "r", {0.01}},
      {"exponent E", "1.0E-2\n", "r", {0.01}},
      {"exponent d", "1.0d-2\n", "r", {0.01}},
      {"exponent D", "1.0D-2\n", "r", {0.01}},
      {"exponent q", "1.0q-2\n", "r", {0.01}},
      {"exponent Q", "1.0Q-2\n", "r", {0.01}},
      {"exponent letter with plus and no sign", "25E+1 25e1\n", "rr", {250, 250}},
      {"bare-sign exponent", "1.0-2 2.5+3\n", "rr", {0.01, 2500}},
      {"point first", ".01\n", "r", {0.01}},
      {"point last, no point, plus sign", "5. 5 +5\n", "rrr", {5, 5, 5}},
      {"negative zero keeps its sign", "-0 -0.0e5\n", "rr", {-0.0, -0.0}},
      {"leading zeros", "007.50 -000.25\n", "rr", {7.5, -0.25}},
      {"overflow to infinity", "1e999 -1e999 1e400 1.8e308 1e99999999999999999999\n", "rrrrr", {inf, -inf, inf, inf, inf}},
      {"largest double", "1.7976931348623157e308\n", "r", {std::numeric_limits<double>::max()}},
      {"underflow to zero", "1e-400 -1e-330 1e-99999999999999\n", "rrr", {0.0, -0.0, 0.0}},
      {"underflow to the smallest subnormal", "5e-324 3e-324\n", "rr",
       {std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::denorm_min()}},
      {"a subnormal", "2.5e-320\n", "r", {std::strtod("2.5e-320", nullptr)}},
      {"smallest normal", "2.2250738585072014e-308\n", "r", {std::numeric_limits<double>::min()}},
      {"infinity words in any case", "inf -INF Infinity +iNfInItY\n", "rrrr", {inf, -inf, inf, inf}},
      {"nan words, with and without a text in parentheses", "nan NaN(123) -nan nan() nan(a(b)\n", "rrrrr", {qnan, qnan, qnan, qnan, qnan}},
      {"integer with plus sign", "+2\n", "i", {2}},
      {"integer range ends", "-2147483648 2147483647\n", "ii", {-2147483648.0, 2147483647}},
      {"integers with leading zeros", "-0007 000\n", "ii", {-7, 0}},
      {"reals and integers mixed", "3 1.5 -4\n", "irr", {3, 1.5, -4}},
      {"an empty field keeps an integer target", ",5\n", "ii", {kept, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputFile f = memfile(c.row);
    std::vector<double> got = readrow(f, c.kinds);
    ASSERT_EQ(got.size(), c.want.size());
    bool equal = true;
    for (std::size_t k = 0; k < got.size(); ++k) equal = equal && same(got[k], c.want[k]);
    EXPECT_TRUE(equal) << "got " << shownvalues(got) << "\nwant " << shownvalues(c.want);
  }
}

TEST(ReadList, LongMantissaRoundsByAllItsDigits) {
  // 1 + 2^-53 exactly lies halfway between 1 and the next double: ties go to
  // even (1), but a single nonzero digit far behind tips it upwards.
  const std::string half = "1.00000000000000011102230246251565404236316680908203125";
  const double up = std::nextafter(1.0, 2.0);
  struct Case {
    const char* why;
    std::string text;
    double want;
  } cases[] = {
      {"exact tie", half, 1.0},
      {"tie followed by zeros", half + std::string(900, '0'), 1.0},
      {"a nonzero digit beyond 900 zeros", half + std::string(900, '0') + "1", up},
      {"integer digits beyond what is kept", "1" + std::string(1000, '0') + "e-1000", 1.0},
      {"leading zeros beyond what is kept", "0." + std::string(1000, '0') + "5e1001", 5.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputFile f = memfile(c.text + "\n");
    EXPECT_EQ(readrow(f, "r")[0], c.want);
  }
}

TEST(ReadList, NumbersMatchTheNearestDouble) {
  // Random doubles written in several forms must read back as strtod does.
  std::mt19937_64 rng(20260428);
  const char* forms[] = {"%.17g", "%.3e", "%.25e", "%.0f"};
  for (int n = 0; n < 3000; ++n) {
    double x;
    std::uint64_t bits = rng();
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    for (const char* form : forms) {
      if (form[2] == '0' && std::fabs(x) > 1e30) continue;
      char text[400];
      std::snprintf(text, sizeof text, form, x);
      const double want = std::strtod(text, nullptr);
      double got = kept;
      ASSERT_TRUE(parsereal(text, got)) << text;
      ASSERT_TRUE(same(got, want)) << text;
      // The same number with a D exponent, or a bare-sign one, reads the same.
      std::string other = text;
      const std::size_t letter = other.find('e');
      if (letter == std::string::npos) continue;
      other[letter] = 'D';
      got = kept;
      ASSERT_TRUE(parsereal(other, got)) << other;
      ASSERT_TRUE(same(got, want)) << other;
      other.erase(letter, 1);
      got = kept;
      ASSERT_TRUE(parsereal(other, got)) << other;
      ASSERT_TRUE(same(got, want)) << other;
    }
  }
}

TEST(ReadList, CallsFollowEachOtherLineByLine) {
  // The first call continues its short row on line 2 and skips the rest of
  // that line; the next call starts on line 3.
  InputFile f = memfile("0,1.8,150,1\n5,9,9\n7\n8");
  EXPECT_EQ(readrow(f, "rrrrr"), (std::vector<double>{0, 1.8, 150, 1, 5}));
  EXPECT_EQ(f.line, 3);
  EXPECT_EQ(readrow(f, "r"), std::vector<double>{7});
  EXPECT_EQ(readrow(f, "r"), std::vector<double>{8});
  EXPECT_EQ(stopmessage([&] { readrow(f, "r"); }), "layer.csv, line 4: end of file before value 1");

  // A repeat count never reaches into the next call; nor does a trailing comma.
  InputFile g = memfile("9*1\n1,2,\n,3\n");
  EXPECT_EQ(readrow(g, "rrr"), (std::vector<double>{1, 1, 1}));
  EXPECT_EQ(readrow(g, "rr"), (std::vector<double>{1, 2}));
  EXPECT_EQ(readrow(g, "rr"), (std::vector<double>{kept, 3}));
}

TEST(ReadList, AnEmptyLineLeavesTheLastCallWithoutValues) {
  // One call per counted record: an empty line anywhere shifts the values
  // up by a line and the last call meets the end of the file.
  const char* files[] = {"1\n\n2\n", "1\n2\n\n", "\n1\n2\n", "1\r\n2\r\n\r\n"};
  for (const char* bytes : files) {
    SCOPED_TRACE(testing::PrintToString(std::string(bytes)));
    InputFile f = memfile(bytes, "depth.csv");
    ASSERT_EQ(countrows(f), 3);
    rewind(f);
    EXPECT_EQ(readrow(f, "r"), std::vector<double>{1});
    EXPECT_EQ(readrow(f, "r"), std::vector<double>{2});
    const std::string b = bytes;
    const bool last = b.ends_with("\n\n") || b.ends_with("\n\r\n");
    const std::string where = last ? "at the end of the file" : "among the rows";
    EXPECT_EQ(stopmessage([&] { readrow(f, "r"); }),
              "depth.csv, line 4: end of file before value 1; likely cause: an empty line " + where +
                  " (each line is a row: delete it)");
  }
}

TEST(ReadList, FaultsNameFileLineAndValue) {
  struct Case {
    const char* why;
    std::string data;
    std::string kinds;
    std::string message;
  } cases[] = {
      {"letters behind a number", "0,1.5abc\n", "rr", R"(layer.csv, line 1: bad real number in value 2 ("1.5abc"))"},
      {"on the continuation line, the line of the value", "1,2\n\n3,x\n", "rrrr", R"(layer.csv, line 3: bad real number in value 4 ("x"))"},
      {"a word", "depth\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("depth"))"
       "; likely cause: a header row of column titles (the files have none: delete the first line)"},
      {"a second decimal point", "1.2.3\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("1.2.3"))"},
      {"an exponent letter without digits", "1e\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("1e"))"},
      {"an exponent sign without digits", "1e+\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("1e+"))"},
      {"a point alone", ". 1\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("."))"},
      {"a sign alone", "- 1\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("-"))"},
      {"two signs", "--5\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("--5"))"},
      {"two signs, plus first", "+-5\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("+-5"))"},
      {"two signs, minus first", "-+5\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("-+5"))"},
      {"an exponent with a point", "1e2.5\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("1e2.5"))"},
      {"a hexadecimal number", "0x10\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("0x10"))"},
      {"nan with an open parenthesis", "nan(1\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("nan(1"))"},
      {"a shortened infinity word", "infin\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("infin"))"},
      {"a quoted number", "\"1.5\"\n", "r",
       R"(layer.csv, line 1: bad real number in value 1 ("\"1.5\""); likely cause: quotes around values (the files take bare numbers))"},
      {"a byte-order mark the file was read with", "\xEF\xBB\xBF" "0,1\n", "rr",
       R"(layer.csv, line 1: bad real number in value 1 ("\uFEFF0"))"},
      {"a lone CR inside a value", "1\r2\n", "r", R"(layer.csv, line 1: bad real number in value 1 ("1\r2"))"},
      {"a real where an integer is wanted", "2.0\n", "i", R"(layer.csv, line 1: bad integer in value 1 ("2.0"))"},
      {"an exponent where an integer is wanted", "1,2e3\n", "ii", R"(layer.csv, line 1: bad integer in value 2 ("2e3"))"},
      {"a sign alone as integer", "+\n", "i", R"(layer.csv, line 1: bad integer in value 1 ("+"))"},
      {"just above the 32-bit range", "2147483648\n", "i", R"(layer.csv, line 1: integer overflow in value 1 ("2147483648"))"},
      {"just below the 32-bit range", "1 -2147483649\n", "ii", R"(layer.csv, line 1: integer overflow in value 2 ("-2147483649"))"},
      {"far beyond the 64-bit range", "99999999999999999999999\n", "i",
       R"(layer.csv, line 1: integer overflow in value 1 ("99999999999999999999999"))"},
      {"a repeated value that is bad", "1,2*x\n", "rrr", R"(layer.csv, line 1: bad real number in value 2 ("x"))"},
      {"a long value is shown cut short", std::string(50, '7') + "x\n", "r",
       R"(layer.csv, line 1: bad real number in value 1 (")" + std::string(40, '7') + R"(..."))"},
      {"zero repeat count", "1,0*5\n", "rrr", R"(layer.csv, line 1: zero repeat count in value 2 ("0*5"))"},
      {"zero repeat count of empty fields", "00*\n", "r", R"(layer.csv, line 1: zero repeat count in value 1 ("00*"))"},
      {"an empty file", "", "r",
       "layer.csv, line 1: end of file before value 1; likely cause: an empty file (a missing file is created empty)"},
      {"a row short of values", "1,2\n3\n", "rrrr", "layer.csv, line 3: end of file before value 4"},
      {"empty fields count as values consumed", "1,,\n", "rrrr", "layer.csv, line 2: end of file before value 3"},
      {"a last line without a line end", "1 2", "rrr", "layer.csv, line 1: end of file before value 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    InputFile f = memfile(c.data);
    EXPECT_EQ(stopmessage([&] { readrow(f, c.kinds); }), c.message);
  }
}

using OpenInput = testutil::InTempDir;

TEST_F(OpenInput, ReadsAnExistingFileWholeAndLeavesItAsItWas) {
  const std::string bytes = "0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n" + std::string(200000, ' ') + "\r\n";
  testutil::writefile("layer.csv", bytes);
  InputFile f = openinput("layer.csv");
  EXPECT_TRUE(f.open);
  EXPECT_FALSE(f.created);
  EXPECT_EQ(f.data, bytes);
  EXPECT_EQ(countrows(f), 3);
  rewind(f);
  EXPECT_EQ(readrow(f, "rrrrr"), (std::vector<double>{0, 1.8, 200, 1, 0.05}));
  closeinput(f);
  EXPECT_EQ(testutil::readfile("layer.csv"), bytes);
}

TEST_F(OpenInput, CreatesAMissingFileEmpty) {
  InputFile f = openinput("depth.csv");
  EXPECT_TRUE(f.open);
  EXPECT_TRUE(f.created);
  EXPECT_EQ(f.data, "");
  EXPECT_EQ(countrows(f), 0);
  ASSERT_TRUE(std::filesystem::is_regular_file("depth.csv"));
  EXPECT_EQ(std::filesystem::file_size("depth.csv"), 0u);
}

TEST_F(OpenInput, AFileThatCannotBeOpenedStopsTheRun) {
  EXPECT_EQ(stopmessage([] { openinput("nodir/layer.csv"); }),
            "nodir/layer.csv: cannot open (No such file or directory)");
  EXPECT_FALSE(std::filesystem::exists("nodir"));

  // A folder of that name opens for reading but never reads: a runtime
  // failure, not a lack of memory.
  std::filesystem::create_directory("S_AG.csv");
  EXPECT_EQ(stopmessage([] { openinput("S_AG.csv"); }), "S_AG.csv: cannot read (Is a directory)");
}
