// The built program on faulty input: a failed input check shows the banner and
// its message and ends with status 3; a malformed file ends with status 2 and
// a diagnostic on standard error. Either way no result file is opened, so
// the files of an earlier run stay as they were.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/console.h"
#include "testutil.h"

namespace {

using namespace testutil;
using namespace std::string_literals;
namespace text = vantorik::detail::text;
namespace fs = std::filesystem;

const std::string goodlayer = "0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n";
const std::string goodsag = "1,0\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n";
const std::string gooddepth = "0\r\n5\r\n";

// The three input files of a site; nullopt leaves a file out.
struct Site {
  std::optional<std::string> layer = goodlayer;
  std::optional<std::string> sag = goodsag;
  std::optional<std::string> depth = gooddepth;
};

void place(const fs::path& dir, const Site& site) {
  if (site.layer) writefile(dir / "layer.csv", *site.layer);
  if (site.sag) writefile(dir / "S_AG.csv", *site.sag);
  if (site.depth) writefile(dir / "depth.csv", *site.depth);
}

// Result files of an earlier run, with bytes no run of the program writes.
const std::string oldmode = "mode.csv of an earlier run\r\n\x82\xa0\x00 end"s;
const std::string oldresponse = "response.csv of an earlier run\n\xff"s;

struct StopCase {
  const char* why;
  Site site;
  int status;
  std::string out;  // after the banner
  std::string err;
  std::vector<std::string> absent = {};  // input files left out that no stage may create
};

// A row shows as its reason in the test list and in failure reports.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.why; }

class InputStopped : public ::testing::TestWithParam<StopCase> {};

TEST_P(InputStopped, EndsBeforeAnyResultFileIsOpened) {
  const StopCase& c = GetParam();
  SCOPED_TRACE(c.why);
  {
    SCOPED_TRACE("no earlier result files");
    TempDir site;
    place(site.path, c.site);
    Result r = runprogram(site.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, bannerbytes() + c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_FALSE(fs::exists(site.path / "mode.csv"));
    EXPECT_FALSE(fs::exists(site.path / "response.csv"));
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(site.path / name)) << name;
  }
  {
    SCOPED_TRACE("result files of an earlier run");
    TempDir site;
    place(site.path, c.site);
    writefile(site.path / "mode.csv", oldmode);
    writefile(site.path / "response.csv", oldresponse);
    Result r = runprogram(site.path);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, bannerbytes() + c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(readfile(site.path / "mode.csv"), oldmode);
    EXPECT_EQ(readfile(site.path / "response.csv"), oldresponse);
  }
}

std::string line(std::string_view t) { return std::string(t) + "\r\n"; }

// Item lines written out by hand: a leading blank, a blank before every item
// after the first (none between two texts), integers in eleven characters.
const std::string thicknesslayer2 = line(text::thickness) + " " + std::string(text::layerno) + " " +
                                    std::string(10, ' ') + "2\r\n";
const std::string inputlayerminus1 = " " + line(text::inputlayerbad) + " " + std::string(text::inputlayereq) +
                                     " " + std::string(9, ' ') + "-1\r\n";
const std::string periods2and3 = line(text::periodorder) + " " + std::string(10, ' ') + "2 " +
                                 std::string(text::comma) + " " + std::string(10, ' ') + "3 " +
                                 std::string(text::pointno) + "\r\n";

// The English line of a failed check on standard error: the file, the row,
// the value and what is allowed.
const std::string notoprow = "vantorik: layer.csv: no rows; the first row's top depth must be 0 (the ground surface)\n";
const std::string rowmeaning = " (0: the top of the base; q: the outcrop of row q of layer.csv)\n";

INSTANTIATE_TEST_SUITE_P(
    FailedCheck, InputStopped,
    ::testing::Values(
        StopCase{"first top depth not 0", {.layer = "0.5,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n"}, 3,
                 line(text::topdepth),
                 "vantorik: layer.csv, line 1: the first top depth is 0.5; it must be 0 (the ground surface)\n"},
        StopCase{"zero thickness of layer 2",
                 {.layer = "0,1.8,200,1,0.05\r\n2,1.8,200,1,0.05\r\n2,1.8,200,1,0.05\r\n5,2.0,400,1,0.02\r\n"},
                 3, thicknesslayer2,
                 "vantorik: layer.csv, line 3: layer 2 is 0 thick; each top depth must exceed the one above it\n"},
        StopCase{"empty layer file", {.layer = ""}, 3, line(text::topdepth), notoprow},
        StopCase{"missing layer file, created empty", {.layer = std::nullopt}, 3, line(text::topdepth),
                 "vantorik: warning: layer.csv did not exist: created empty\n" + notoprow},
        StopCase{"input row out of range", {.sag = "1,-1\r\n0.1,6\r\n0.4,6\r\n"}, 3, inputlayerminus1,
                 "vantorik: S_AG.csv, line 1: input layer -1 is outside 0 to 2" + rowmeaning},
        StopCase{"a failed layer check ends the run before the later files are opened",
                 {.layer = "1,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n", .sag = std::nullopt, .depth = std::nullopt},
                 3, line(text::topdepth),
                 "vantorik: layer.csv, line 1: the first top depth is 1; it must be 0 (the ground surface)\n",
                 {"S_AG.csv", "depth.csv"}},
        StopCase{"a failed spectrum check ends the run before the depth list is opened",
                 {.sag = "1,3\r\n0.1,6\r\n", .depth = std::nullopt}, 3,
                 " " + line(text::inputlayerbad) + " " + std::string(text::inputlayereq) + " " +
                     std::string(10, ' ') + "3\r\n",
                 "vantorik: S_AG.csv, line 1: input layer 3 is outside 0 to 2" + rowmeaning, {"depth.csv"}},
        StopCase{"periods not increasing", {.sag = "1,0\r\n0.1,6\r\n0.4,6\r\n0.4,6\r\n"}, 3, periods2and3,
                 "vantorik: S_AG.csv, line 4: period 0.4 does not exceed 0.4 on line 3; the periods must increase\n"},
        StopCase{"header without spectrum rows", {.sag = "1,0\r\n"}, 3, line(text::nospectrum),
                 "vantorik: S_AG.csv: no spectrum rows after the first line; one at least (period, acceleration) "
                 "is needed\n"},
        StopCase{"base row only: no natural frequency, after the warning of the depths outside the column",
                 {.layer = "0,2.0,400,1,0.02\r\n"}, 3, line(text::nofrequency),
                 "vantorik: warning: depth.csv: 1 of 2 depths dropped, outside the column from 0 to 0 (the top of "
                 "the base) or not numbers\n"
                 "vantorik: layer.csv: no natural frequency found; the column needs a layer above the base and "
                 "finite, positive densities and design velocities\n"}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return "case" + std::to_string(i.index); });

INSTANTIATE_TEST_SUITE_P(
    MalformedFile, InputStopped,
    ::testing::Values(
        StopCase{"column titles on top of the layer table",
                 {.layer = "z,rho,vs,cv,h\r\n" + goodlayer}, 2, "",
                 "vantorik: layer.csv, line 1: bad real number in value 1 (\"z\")"
                 "; likely cause: a header row of column titles (the files have none: delete the first line)\n"},
        StopCase{"column titles on top of the spectrum", {.sag = "sfac,inputlayer\r\n" + goodsag}, 2, "",
                 "vantorik: S_AG.csv, line 1: bad real number in value 1 (\"sfac\")"
                 "; likely cause: a header row of column titles (the files have none: delete the first line)\n"},
        StopCase{"column titles on top of the depth list", {.depth = "z\r\n" + gooddepth}, 2, "",
                 "vantorik: depth.csv, line 1: bad real number in value 1 (\"z\")"
                 "; likely cause: a header row of column titles (the files have none: delete the first line)\n"},
        StopCase{"an empty line in the layer table leaves the last row without values",
                 {.layer = "0,1.8,200,1,0.05\r\n\r\n20,2.0,400,1,0.02\r\n"}, 2, "",
                 "vantorik: layer.csv, line 4: end of file before value 1"
                 "; likely cause: an empty line among the rows (each line is a row: delete it)\n"},
        StopCase{"a short last row of the layer table",
                 {.layer = "0,1.8,200,1,0.05\r\n20,2.0,400\r\n"}, 2, "",
                 "vantorik: layer.csv, line 3: end of file before value 4\n"},
        StopCase{"the input row written as a real", {.sag = "1,1.0\r\n0.1,6\r\n"}, 2, "",
                 "vantorik: S_AG.csv, line 1: bad integer in value 2 (\"1.0\")\n"},
        StopCase{"an empty spectrum file ends on its header", {.sag = ""}, 2, "",
                 "vantorik: S_AG.csv, line 1: end of file before value 1"
                 "; likely cause: an empty file (a missing file is created empty)\n"}),
    [](const ::testing::TestParamInfo<StopCase>& i) { return "case" + std::to_string(i.index); });

TEST(InputStageRun, ArgumentsChangeNothing) {
  TempDir plain, withargs;
  place(plain.path, {});
  place(withargs.path, {});
  Result a = runprogram(plain.path);
  Result b = runcommand(programcommand() + " depth.csv -h --output=x", withargs.path);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(b.status, 0);
  EXPECT_EQ(b.out, bannerbytes() + completionbytes());
  EXPECT_EQ(b.err, "");
  EXPECT_EQ(readfile(withargs.path / "mode.csv"), readfile(plain.path / "mode.csv"));
  EXPECT_EQ(readfile(withargs.path / "response.csv"), readfile(plain.path / "response.csv"));
  EXPECT_EQ(readfile(withargs.path / "depth.csv"), gooddepth);
  EXPECT_FALSE(fs::exists(withargs.path / "x"));
}

TEST(InputStageRun, MissingDepthListIsCreatedEmptyAndTheRunCompletes) {
  TempDir site;
  place(site.path, {.depth = std::nullopt});
  Result r = runprogram(site.path);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "vantorik: warning: depth.csv did not exist: created empty\n");
  EXPECT_EQ(r.out, bannerbytes() + completionbytes());
  ASSERT_TRUE(fs::exists(site.path / "depth.csv"));
  EXPECT_EQ(fs::file_size(site.path / "depth.csv"), 0u);
  EXPECT_EQ(readfile(site.path / "response.csv"), "z,Amax,Vmax,Dmax,gmamax,taumax\r\n");
  EXPECT_TRUE(fs::exists(site.path / "mode.csv"));
}

}  // namespace
