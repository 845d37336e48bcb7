// The program shell's command line: one table of options read the same way
// in every companion program, with one wording for every refusal.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell.h"

namespace shell = vantorik::shell;

namespace {

enum class Kind { one, two };

struct Parsed {
  double ratio = 0.65;
  int passes = 30;
  std::optional<double> distance;
  bool png = false;
  Kind kind = Kind::one;
  bool help = false;
  std::string refused;
};

Parsed parse(std::vector<const char*> args) {
  Parsed p;
  const shell::Program program{
      "prog",
      "help text\n",
      {
          shell::number("--ratio", p.ratio, [](double v) { return v > 0 && v <= 1; }, "a number in (0, 1]"),
          shell::whole("--passes", p.passes, [](int n) { return n >= 1; }, "a whole number from 1"),
          shell::number("--distance", p.distance, [](double r) { return r >= 0; }, "a distance of 0 or more"),
          shell::flag("--png", p.png),
          shell::choice("--kind", p.kind, {{"one", Kind::one}, {"two", Kind::two}}, "one or two"),
      },
      [](const shell::Given& given) -> std::string {
        return given("--png") && given("--kind") ? "give --png or --kind, not both" : "";
      }};
  args.insert(args.begin(), "prog");
  p.refused = shell::parse(program, static_cast<int>(args.size()), args.data(), p.help);
  return p;
}

}  // namespace

TEST(ShellOptions, ValuesInEitherFormAndEveryRefusal) {
  struct Case {
    std::vector<const char*> args;
    std::string refused;
    const char* why;
  };
  const Case cases[] = {
      {{}, "", "no option: the defaults"},
      {{"--ratio", "0.5", "--passes=3"}, "", "a value after the name or after ="},
      {{"--ratio=1", "--ratio=0.25"}, "--ratio given twice (\"1\", then \"0.25\"); give an option once (see prog --help)",
       "a repeated option: neither value is taken silently"},
      {{"--ratio", "0.5", "--passes=3", "--ratio=0.5"},
       "--ratio given twice (\"0.5\", then \"0.5\"); give an option once (see prog --help)",
       "the same value twice, in either form, with another option between"},
      {{"--png", "--png"}, "--png given twice; give an option once (see prog --help)", "a switch given twice"},
      {{"--distance=0"}, "", "an optional value given"},
      {{"--kind", "two"}, "", "a word from its list"},
      {{"--png"}, "", "a switch"},
      {{"--ratio", "0"}, "--ratio: bad value (\"0\"); expected a number in (0, 1] (see prog --help)", "out of range"},
      {{"--ratio", "0.5x"}, "--ratio: bad value (\"0.5x\"); expected a number in (0, 1] (see prog --help)", "not all a number"},
      {{"--ratio", "nan"}, "--ratio: bad value (\"nan\"); expected a number in (0, 1] (see prog --help)", "not a finite number"},
      {{"--ratio="}, "--ratio: bad value (\"\"); expected a number in (0, 1] (see prog --help)", "an empty value after ="},
      {{"--passes", "2.5"}, "--passes: bad value (\"2.5\"); expected a whole number from 1 (see prog --help)", "not whole"},
      {{"--kind", "three"}, "--kind: bad value (\"three\"); expected one or two (see prog --help)", "not in its list"},
      {{"--kind", "tw\xEF\xBB\xBF" "o\r"}, "--kind: bad value (\"tw\\uFEFFo\\r\"); expected one or two (see prog --help)",
       "a value's byte-order mark and carriage return shown escaped"},
      {{"--r\x01"}, "unknown argument \"--r\\x01\" (see prog --help)", "an argument's control byte shown escaped"},
      {{"--ratio"}, "--ratio needs a value (see prog --help)", "the value missing at the end"},
      {{"--png=yes"}, "--png takes no value (see prog --help)", "a switch given a value"},
      {{"--rat", "0.5"}, "unknown argument \"--rat\" (see prog --help)", "no abbreviations"},
      {{"ratio=0.5"}, "unknown argument \"ratio=0.5\" (see prog --help)", "no bare words"},
      {{"--png", "--kind", "two"}, "give --png or --kind, not both (see prog --help)", "options that clash"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const Parsed p = parse(c.args);
    EXPECT_EQ(p.refused, c.refused);
    EXPECT_FALSE(p.help);
  }
  const Parsed p = parse({"--ratio", "0.5", "--passes=3", "--distance", "2", "--kind=two"});
  EXPECT_EQ(p.ratio, 0.5);
  EXPECT_EQ(p.passes, 3);
  EXPECT_EQ(p.distance, 2.0);
  EXPECT_EQ(p.kind, Kind::two);
  // A refused value leaves the default.
  EXPECT_EQ(parse({"--ratio", "2"}).ratio, 0.65);
  // --help or -h wins wherever it stands, even after a bad option's place.
  EXPECT_TRUE(parse({"--ratio", "0.5", "-h"}).help);
  EXPECT_TRUE(parse({"--help", "--nonsense"}).help);
}
