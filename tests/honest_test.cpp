// What a run tells the user about inputs no site can have and results that
// are not numbers, without changing what it writes: warnings and the status
// for results that are not finite, the byte-order mark a spreadsheet puts in
// front of its text, the likely cause of a malformed file, and a console that
// cannot be written. Whole runs of the built program in scratch folders, and
// run_texts where only the texts matter.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"
#include "vantorik/vantorik.h"

using namespace testutil;
namespace fs = std::filesystem;

namespace {

// The uniform example: one layer over the base, spectrum at the top of the
// base, two depths.
const std::string layer = "0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n";
const std::string sag = "1,0\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n";
const std::string depth = "0\r\n5\r\n";

struct Texts {
  std::string layer = ::layer, sag = ::sag, depth = ::depth;
};

std::uint64_t fnv(const std::string& bytes) {
  std::uint64_t h = 0xcbf29ce484222325u;
  for (unsigned char c : bytes) h = (h ^ c) * 0x100000001b3u;
  return h;
}

struct SiteRun {
  Result result;
  std::string mode, response;
};

SiteRun runsite(const Texts& t) {
  TempDir site;
  writefile(site.path / "layer.csv", t.layer);
  writefile(site.path / "S_AG.csv", t.sag);
  writefile(site.path / "depth.csv", t.depth);
  SiteRun r;
  r.result = runprogram(site.path);
  if (fs::exists(site.path / "mode.csv")) r.mode = readfile(site.path / "mode.csv");
  if (fs::exists(site.path / "response.csv")) r.response = readfile(site.path / "response.csv");
  return r;
}

// Standard error of the program, and as run_texts holds it.
std::string lines(const std::vector<std::string>& texts, const char* prefix = "vantorik: ") {
  std::string s;
  for (const std::string& t : texts) s += prefix + t + "\n";
  return s;
}

const std::string uniformmode = readfile(sourcepath("examples/uniform/mode.csv"));
const std::string uniformresponse = readfile(sourcepath("examples/uniform/response.csv"));

// The result files as the program wrote them before it warned about anything,
// by their FNV-1a fingerprints; 0 for the uniform example's own files.
struct Pinned {
  std::uint64_t mode = 0, response = 0;
};

void expectfiles(const SiteRun& r, Pinned p) {
  if (p.mode == 0) {
    EXPECT_EQ(r.mode, uniformmode);
    EXPECT_EQ(r.response, uniformresponse);
  } else {
    EXPECT_EQ(fnv(r.mode), p.mode) << r.mode;
    EXPECT_EQ(fnv(r.response), p.response) << r.response;
  }
}

const std::string percent = "is 1 or more: the ratio is a fraction (0.05 for 5 %), a percentage was probably meant";

std::string manynan() {
  std::string s = sag;
  for (int t = 2; t <= 26; ++t) s += std::to_string(t) + ",nan\r\n";
  return s;
}

std::vector<std::string> manywarnings() {
  std::vector<std::string> w;
  for (int row = 5; row <= 24; ++row) w.push_back("warning: S_AG.csv, row " + std::to_string(row) + ", acceleration: nan is not a number");
  w.push_back("warning: 5 more warnings not shown");
  return w;
}

TEST(Warnings, EachImplausibleValueIsNamedAndTheRunGoesOnAsBefore) {
  struct Case {
    const char* why;
    Texts in;
    std::vector<std::string> warnings;
    Pinned files;
  } cases[] = {
      {"density of the base negative", {.layer = "0,1.8,200,1,0.05\r\n20,-2.0,400,1,0.02\r\n"},
       {"warning: layer.csv, row 2, density: -2 is not positive"}, {}},
      {"density of the base not a number", {.layer = "0,1.8,200,1,0.05\r\n20,nan,400,1,0.02\r\n"},
       {"warning: layer.csv, row 2, density: nan is not a number"}, {}},
      {"velocity of the base infinite", {.layer = "0,1.8,200,1,0.05\r\n20,2.0,inf,1,0.02\r\n"},
       {"warning: layer.csv, row 2, shear-wave velocity: inf is not finite"}, {}},
      {"velocity coefficient of the base negative", {.layer = "0,1.8,200,1,0.05\r\n20,2.0,400,-1,0.02\r\n"},
       {"warning: layer.csv, row 2, velocity coefficient: -1 is not positive"}, {}},
      {"damping as percentages", {.layer = "0,1.8,200,1,5\r\n20,2.0,400,1,2\r\n"},
       {"warning: layer.csv, row 1, damping ratio: 5 " + percent, "warning: layer.csv, row 2, damping ratio: 2 " + percent},
       {0xcc271fb502063152u, 0x144a21343f66179fu}},
      {"negative damping", {.layer = "0,1.8,200,1,-0.05\r\n20,2.0,400,1,0.02\r\n"},
       {"warning: layer.csv, row 1, damping ratio: -0.05 is negative"}, {0x37e8879057ee2fd8u, 0x6cd1b111e96d1bb8u}},
      {"damping of the base not a number", {.layer = "0,1.8,200,1,0.05\r\n20,2.0,400,1,nan\r\n"},
       {"warning: layer.csv, row 2, damping ratio: nan is not a number"}, {}},
      {"a period of zero", {.sag = "1,0\r\n0,6\r\n0.4,6\r\n1.0,6\r\n"},
       {"warning: S_AG.csv, row 2, period: 0 is not positive"}, {}},
      {"a negative period", {.sag = "1,0\r\n-0.1,6\r\n0.4,6\r\n1.0,6\r\n"},
       {"warning: S_AG.csv, row 2, period: -0.1 is not positive"}, {}},
      {"an acceleration of zero", {.sag = "1,0\r\n0.1,0\r\n0.4,6\r\n1.0,6\r\n"},
       {"warning: S_AG.csv, row 2, acceleration: 0 is not positive"}, {}},
      {"an acceleration that is no number, beyond the periods used", {.sag = sag + "5.0,nan\r\n"},
       {"warning: S_AG.csv, row 5, acceleration: nan is not a number"}, {}},
      {"depths above, below and not in the column, one at the top of the base kept",
       {.depth = "-1\r\n0\r\n5\r\n20\r\n20.5\r\nnan\r\n40\r\n"},
       {"warning: depth.csv: 4 of 7 depths dropped, outside the column from 0 to 20 (the top of the base) or not numbers"},
       {0xcaf51842edbf1bedu, 0x262c0e05561d9a65u}},
      {"twenty warnings, then how many more", {.sag = manynan()}, manywarnings(), {}},
      {"a spectrum in gal over depths in metres: the strain is told after the results",
       {.sag = "1,0\r\n0.1,600\r\n0.4,600\r\n1.0,600\r\n"},
       {"warning: response.csv: the largest peak shear strain, 0.0930575 at depth 5, exceeds 0.01 (1 %), beyond what "
        "a linear analysis can represent; the usual cause is a spectrum in other units than the depths (gal with "
        "depths in m: scale factor 0.01)"},
       {0xf9bced962892ed95u, 0x2a3c877ef94bffecu}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const SiteRun r = runsite(c.in);
    EXPECT_EQ(r.result.status, 0);
    EXPECT_EQ(r.result.out, bannerbytes() + completionbytes());
    EXPECT_EQ(r.result.err, lines(c.warnings));
    expectfiles(r, c.files);

    // The library's run gives the same lines, without the program's name.
    const vantorik::RunOutcome o = vantorik::run_texts(c.in.layer, c.in.sag, c.in.depth);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.diagnostic, lines(c.warnings, ""));
  }
}

TEST(Warnings, ComeAfterTheInputChecksAndNeverForAFailedOne) {
  // A failed check ends the run on its console message and its English line
  // alone; a check that passes is followed by the warnings even when no
  // frequency is found.
  const SiteRun failed = runsite({.layer = "0,0,200,1,5\r\n0,2.0,400,1,0.02\r\n"});
  EXPECT_EQ(failed.result.status, vantorik::exit_check);
  EXPECT_EQ(failed.result.err, lines({"layer.csv, line 2: layer 1 is 0 thick; each top depth must exceed the one above it"}));

  const SiteRun nofrequency = runsite({.layer = "0,1.8,-200,1,0.05\r\n20,2.0,400,1,0.02\r\n"});
  EXPECT_EQ(nofrequency.result.status, vantorik::exit_check);
  EXPECT_EQ(nofrequency.result.err,
            lines({"warning: layer.csv, row 1, shear-wave velocity: -200 is not positive",
                   "layer.csv: no natural frequency found; the column needs a layer above the base and finite, "
                   "positive densities and design velocities"}));
}

const std::string amongsemicolons =
    " holds a comma between digits among semicolons; the comma is read as a separator (\"0;1,8;160\" is read as 0, "
    "1, 8, 160): the files take a decimal point";

const std::string likely =
    " is not a finite number, so the results are not usable; the likely cause is a layer or spectrum value that is "
    "not a positive number (density, velocity, velocity coefficient, scale factor, period, acceleration), or a "
    "number read in two (a decimal comma)";

TEST(NotFinite, ResultsThatAreNotNumbersEndWithStatus4AndTheFilesAsBefore) {
  struct Case {
    const char* why;
    Texts in;
    std::vector<std::string> err;
    Pinned files;
  } cases[] = {
      {"a zero density in the top layer", {.layer = "0,0,200,1,0.05\r\n20,2.0,400,1,0.02\r\n"},
       {"warning: layer.csv, row 1, density: 0 is not positive", "mode.csv, line 4, h of mode 1: NaN" + likely},
       {0x8e01276a1cd2035au, 0x787b4e9744cfef82u}},
      {"a scale factor of zero", {.sag = "0,0\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n"},
       {"warning: S_AG.csv, row 1, scale factor: 0 is not positive", "mode.csv, line 9, S_AG of mode 1: NaN" + likely},
       {0x307d78bb22bdaa67u, 0x787b4e9744cfef82u}},
      {"a negative acceleration next to the natural period", {.sag = "1,0\r\n0.1,6\r\n0.4,6\r\n1.0,-6\r\n"},
       {"warning: S_AG.csv, row 4, acceleration: -6 is not positive", "mode.csv, line 9, S_AG of mode 1: NaN" + likely},
       {0x307d78bb22bdaa67u, 0x787b4e9744cfef82u}},
      {"a European spreadsheet export: semicolons and decimal commas pass every check",
       {"0;1,8;200;1;0,05\r\n20;2,0;400;1;0,02\r\n", "1;0\r\n0,5;6\r\n1;6\r\n2;4\r\n", "0\r\n5\r\n"},
       {"warning: layer.csv, line 1: \"0;1,8;200;1;0,05\"" + amongsemicolons,
        "warning: S_AG.csv, line 2: \"0,5;6\"" + amongsemicolons,
        "warning: layer.csv, row 1, damping ratio: 1 " + percent,
        "warning: layer.csv, row 2, shear-wave velocity: 0 is not positive",
        "warning: layer.csv, row 2, damping ratio: 1 " + percent, "warning: S_AG.csv, row 2, period: 0 is not positive",
        "mode.csv, line 9, S_AG of mode 1: NaN" + likely},
       {0xa2058a0f0d1072efu, 0x787b4e9744cfef82u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const SiteRun r = runsite(c.in);
    EXPECT_EQ(r.result.status, vantorik::exit_nonfinite);
    EXPECT_EQ(r.result.out, bannerbytes() + completionbytes());
    EXPECT_EQ(r.result.err, lines(c.err));
    expectfiles(r, c.files);

    const vantorik::RunOutcome o = vantorik::run_texts(c.in.layer, c.in.sag, c.in.depth);
    EXPECT_EQ(o.status, vantorik::exit_nonfinite);
    ASSERT_TRUE(o.mode_csv && o.response_csv);
    EXPECT_EQ(*o.mode_csv, r.mode);
    EXPECT_EQ(*o.response_csv, r.response);
    EXPECT_EQ(o.diagnostic, lines(c.err, ""));
  }
}

TEST(NotFinite, AnInfinityInTheResponseAloneIsNamedByLineAndColumn) {
  // Accelerations far beyond any earthquake keep the modal values finite and
  // overflow the squares of the modal peaks.
  const std::string huge = "1,0\r\n0.1,1e300\r\n0.4,1e300\r\n1.0,1e300\r\n";
  const SiteRun r = runsite({.sag = huge});
  EXPECT_EQ(r.result.status, vantorik::exit_nonfinite);
  EXPECT_EQ(r.result.err, lines({"response.csv, line 2, Amax: Infinity" + likely +
                                 ", or values so large that the results overflow"}));
  expectfiles(r, {0xdb01e3b7ffc36c5du, 0xeb22aa28bd6e2882u});
}

TEST(CleanRun, TheExamplesEndWithZeroAndNothingOnStandardError) {
  for (const char* site : {"uniform", "layered", "outcrop"}) {
    SCOPED_TRACE(site);
    const fs::path dir = sourcepath(std::string("examples/") + site);
    const SiteRun r = runsite({readfile(dir / "layer.csv"), readfile(dir / "S_AG.csv"), readfile(dir / "depth.csv")});
    EXPECT_EQ(r.result.status, 0);
    EXPECT_EQ(r.result.err, "");
    EXPECT_EQ(r.mode, readfile(dir / "mode.csv"));
    EXPECT_EQ(r.response, readfile(dir / "response.csv"));
  }
}

TEST(ByteOrderMark, AFileWithItGivesTheResultsOfTheFileWithout) {
  const std::string bom = "\xEF\xBB\xBF";
  const SiteRun r = runsite({bom + layer, bom + sag, bom + depth});
  EXPECT_EQ(r.result.status, 0);
  EXPECT_EQ(r.result.err, "");
  EXPECT_EQ(r.result.out, bannerbytes() + completionbytes());
  EXPECT_EQ(r.mode, uniformmode);
  EXPECT_EQ(r.response, uniformresponse);

  // Only at the very start: elsewhere the mark is no number, shown escaped.
  const vantorik::RunOutcome o = vantorik::run_texts(layer, sag, "0\r\n" + bom + "5\r\n");
  EXPECT_EQ(o.status, vantorik::exit_runtime);
  EXPECT_EQ(o.diagnostic, "depth.csv, line 2: bad real number in value 1 (\"\\uFEFF5\")\n");

  // A file of the mark alone is an empty file, and a line counted after it
  // is still line 1.
  EXPECT_EQ(vantorik::run_texts(layer, sag, bom).response_csv, "z,Amax,Vmax,Dmax,gmamax,taumax\r\n");
  EXPECT_EQ(vantorik::run_texts(bom + "0,1.8,200,1,x\r\n" + layer, sag, depth).diagnostic,
            "layer.csv, line 1: bad real number in value 5 (\"x\")\n");
}

TEST(Diagnostics, NameTheLikelyCause) {
  struct Case {
    const char* why;
    Texts in;
    std::string diagnostic;
  } cases[] = {
      {"column titles on top of the layer table", {.layer = "depth,rho,vs,cv,h\r\n" + layer},
       R"(layer.csv, line 1: bad real number in value 1 ("depth"); likely cause: a header row of column titles (the files have none: delete the first line))"},
      {"quoted titles, and titles not in English shown as escapes", {.depth = "\"\xE6\xB7\xB1\xE5\xBA\xA6\"\r\n" + depth},
       R"(depth.csv, line 1: bad real number in value 1 ("\"\u6DF1\u5EA6\""); likely cause: a header row of column titles (the files have none: delete the first line))"},
      {"quotes around values", {.sag = "\"1\",\"0\"\r\n0.1,6\r\n"},
       R"(S_AG.csv, line 1: bad real number in value 1 ("\"1\""); likely cause: quotes around values (the files take bare numbers))"},
      {"decimal commas with semicolons, the scale factor in scientific notation", {.sag = "9,81E+00;0\r\n0,1;6\r\n"},
       R"(S_AG.csv, line 1: bad integer in value 2 ("81E+00"); likely cause: decimal commas with semicolons (the files take a decimal point, and commas between values))"},
      {"an empty line at the end of the layer table", {.layer = layer + "\r\n"},
       "layer.csv, line 4: end of file before value 1; likely cause: an empty line at the end of the file (each line is a row: delete it)"},
      {"an empty line between depths", {.depth = "0\r\n\r\n5\r\n"},
       "depth.csv, line 4: end of file before value 1; likely cause: an empty line among the rows (each line is a row: delete it)"},
      {"an empty spectrum file", {.sag = ""},
       "S_AG.csv, line 1: end of file before value 1; likely cause: an empty file (a missing file is created empty)"},
      {"no cause told for a fault it cannot be read from", {.depth = "0\r\n5x\r\n"},
       R"(depth.csv, line 2: bad real number in value 1 ("5x"))"},
      {"bytes that are no UTF-8 shown by value, a lone CR by name", {.depth = "0\r\n\xFF\x01\\\r5\r\n"},
       R"(depth.csv, line 2: bad real number in value 1 ("\xFF\x01\\\r5"))"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const vantorik::RunOutcome o = vantorik::run_texts(c.in.layer, c.in.sag, c.in.depth);
    EXPECT_EQ(o.status, vantorik::exit_runtime);
    EXPECT_EQ(o.diagnostic, c.diagnostic + "\n");
  }
}

TEST(ConsoleFailure, AFullOutputEndsWithStatus2AndCompleteFiles) {
  TempDir site;
  for (const char* name : {"layer.csv", "S_AG.csv", "depth.csv"})
    fs::copy_file(sourcepath(std::string("examples/uniform/") + name), site.path / name);
  const std::string program = programcommand();
  Result r = runcommand("(" + program + " >/dev/full)", site.path);
  EXPECT_EQ(r.status, vantorik::exit_runtime);
  EXPECT_EQ(r.err, "vantorik: standard output: write failed (No space left on device)\n");
  EXPECT_EQ(readfile(site.path / "mode.csv"), uniformmode);
  EXPECT_EQ(readfile(site.path / "response.csv"), uniformresponse);

  // A status that already applies stays; the console failure is still told.
  writefile(site.path / "S_AG.csv", "0,0\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n");
  r = runcommand("(" + program + " >/dev/full)", site.path);
  EXPECT_EQ(r.status, vantorik::exit_nonfinite);
  EXPECT_EQ(r.err.substr(r.err.rfind("vantorik: ")), "vantorik: standard output: write failed (No space left on device)\n");
}

}  // namespace
