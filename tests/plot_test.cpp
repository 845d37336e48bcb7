// vantorik-plot: the figure it draws from a real run of every example site,
// the odd result files it must still draw, and the faults that must leave no
// figure behind.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "input/reader.h"
#include "testutil.h"

namespace fs = std::filesystem;
using namespace testutil;

namespace {

fs::path plotbin() { return fs::path(VANTORIK_BIN).parent_path() / "tools" / "vantorik-plot"; }

Result runplot(const fs::path& dir, const std::string& args = "") {
  return runcommand("'" + plotbin().string() + "'" + args, dir);
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

// Records of a file as vantorik's reader counts them.
std::int32_t records(const fs::path& p) {
  vantorik::InputFile f;
  f.data = readfile(p);
  return vantorik::countrows(f);
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The start tags of every element of one kind, e.g. "<polyline".
std::vector<std::string> tags(const std::string& svg, const std::string& open) {
  std::vector<std::string> out;
  for (std::size_t p = svg.find(open + " "); p != std::string::npos; p = svg.find(open + " ", p + 1))
    out.push_back(svg.substr(p, svg.find('>', p) - p + 1));
  return out;
}

// The value of one attribute of a start tag ("" when it has none).
std::string attribute(const std::string& tag, const std::string& name) {
  const std::size_t p = tag.find(" " + name + "=\"");
  if (p == std::string::npos) return "";
  const std::size_t from = p + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

void requiretools() {
  for (const char* tool : {"xmllint", "rsvg-convert"})
    ASSERT_EQ(runcommand(std::string("command -v ") + tool, fs::temp_directory_path()).status, 0)
        << tool << " is missing: apt-get install libxml2-utils librsvg2-bin";
}

// What every figure must be: well-formed XML with six panels, one interface
// line per panel for each layer.csv row after the first, `points` plotted
// markers, no coordinate that is not a number, and a picture when rendered.
void checkfigure(const fs::path& dir, std::int32_t layerrows, std::size_t points) {
  const fs::path svgpath = dir / "profile.svg";
  ASSERT_TRUE(fs::is_regular_file(svgpath));
  const std::string svg = readfile(svgpath);
  Result lint = runcommand("xmllint --noout profile.svg", dir);
  EXPECT_EQ(lint.status, 0) << lint.err;
  EXPECT_EQ(count(svg, "class=\"panel\""), 6u);
  EXPECT_EQ(count(svg, "class=\"interface"), 6u * static_cast<std::size_t>(layerrows - 1));
  EXPECT_EQ(count(svg, "<circle"), points);
  for (const char* kind : {"<line", "<polyline", "<circle", "<rect", "<text"})
    for (const std::string& tag : tags(svg, kind))
      for (const char* name : {"points", "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "width", "height"}) {
        std::string value = attribute(tag, name);
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(value.find("nan"), std::string::npos) << tag;
        EXPECT_EQ(value.find("inf"), std::string::npos) << tag;
      }

  // Rendered, the figure must hold far more than a blank page of its size.
  const std::vector<std::string> root = tags(svg, "<svg");
  ASSERT_EQ(root.size(), 1u);
  const std::string width = attribute(root[0], "width"), height = attribute(root[0], "height");
  ASSERT_FALSE(width.empty() || height.empty()) << root[0];
  TempDir scratch;
  writefile(scratch.path / "blank.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width +
                                            "\" height=\"" + height +
                                            "\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/></svg>\n");
  fs::copy_file(svgpath, scratch.path / "figure.svg");
  Result render = runcommand("rsvg-convert figure.svg -o figure.png && rsvg-convert blank.svg -o blank.png",
                             scratch.path);
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_GT(fs::file_size(scratch.path / "figure.png"), 5 * fs::file_size(scratch.path / "blank.png"));
}

// ------------------------------------------------------------ example sites

std::vector<std::string> examples() {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(sourcepath("examples")))
    if (e.is_directory()) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class ExampleSite : public ::testing::TestWithParam<std::string> {};

// The whole chain as an engineer runs it: vantorik, then vantorik-plot over a
// stale figure, in a copy of the example's folder.
TEST_P(ExampleSite, RunThenPlot) {
  requiretools();
  ASSERT_TRUE(fs::exists(plotbin())) << "vantorik-plot is not built at " << plotbin();
  TempDir site;
  fs::copy(sourcepath("examples/" + GetParam()), site.path, fs::copy_options::recursive);
  for (const char* made : {"mode.csv", "response.csv"}) fs::remove(site.path / made);
  writefile(site.path / "profile.svg", "stale");

  Result run = runprogram(site.path);
  ASSERT_EQ(run.status, 0) << run.err;
  Result plot = runplot(site.path);
  ASSERT_EQ(plot.status, 0) << plot.err;
  EXPECT_EQ(plot.err, "");
  EXPECT_EQ(plot.out, "");

  const std::int32_t depthrows = records(site.path / "response.csv") - 1;
  checkfigure(site.path, records(site.path / "layer.csv"), 6u * static_cast<std::size_t>(depthrows));

  // The title carries this run's natural frequency.
  const std::string mode = readfile(site.path / "mode.csv");
  const std::size_t fs_at = mode.find("\nfs,");
  ASSERT_NE(fs_at, std::string::npos);
  char shown[32];
  std::snprintf(shown, sizeof shown, "fs = %.4g,", std::strtod(mode.c_str() + fs_at + 4, nullptr));
  EXPECT_NE(readfile(site.path / "profile.svg").find(shown), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleSite, ::testing::ValuesIn(examples()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name;
                           for (char c : info.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// ------------------------------------------------------------ small site

// Two layers over the base (two interfaces) and three depth points.
const char* const layer3 = "0,1.8,200,1,0.05\r\n8,1.9,250,1.2,0.03\r\n20,2.0,400,1,0.02\r\n";

std::string modefile(const std::string& phirows, const std::string& dphirows) {
  return "mode,  1,\r\nfs, 0.250000E+01,\r\nTs, 0.400000E+00,\r\nh, 0.500000E-01,\r\ncD, 0.100000E+01,\r\n"
         "beta, 0.127324E+01,\r\nrMe, 0.810569E+00,\r\nabsH, 0.100000E+01,\r\nS_AG, 0.600000E+01,\r\n"
         "S_DB, 0.243171E-01,\r\nzo,phi(  1),\r\n" +
         phirows + "zo,dphi(  1),\r\n" + dphirows;
}

const std::string phi3 = "0.0000000E+00, 0.100000E+01,\r\n0.5000000E+01, 0.923880E+00,\r\n"
                         "0.1000000E+02, 0.700000E+00,\r\n";
const std::string dphi3 = "0.0000000E+00, 0.000000E+00,\r\n0.5000000E+01,-0.300559E-01,\r\n"
                          "0.1000000E+02,-0.500000E-01,\r\n";
const std::string header = "z,Amax,Vmax,Dmax,gmamax,taumax\r\n";
const std::string resp3 =
    header +
    " 0.000000E+00, 0.763944E+01, 0.486342E+00, 0.309615E-01, 0.000000E+00, 0.000000E+00,\r\n"
    " 0.500000E+01, 0.705792E+01, 0.449321E+00, 0.286047E-01, 0.930575E-03, 0.670014E+02,\r\n"
    " 0.100000E+02, 0.600000E+01, 0.400000E+00, 0.250000E-01, 0.120000E-02, 0.900000E+02,\r\n";

void writesite(const fs::path& dir, const std::string& layer, const std::string& mode, const std::string& resp) {
  writefile(dir / "layer.csv", layer);
  writefile(dir / "mode.csv", mode);
  writefile(dir / "response.csv", resp);
}

std::string lf(std::string s) {
  std::string out;
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

struct DrawCase {
  const char* name;
  const char* why;
  std::string mode, response;
  std::size_t points;  // markers expected over the six panels
};

// Result files vantorik can write that the figure must still show.
TEST(PlotDraws, UnusualButValidResults) {
  requiretools();
  const std::vector<DrawCase> cases = {
      {"plain", "three depth points on every panel", modefile(phi3, dphi3), resp3, 18},
      {"not-a-number",
       "NaN and Infinity values are left out of their lines, not drawn at a bogus place",
       modefile("0.0000000E+00, 0.100000E+01,\r\n0.5000000E+01,          NaN,\r\n0.1000000E+02, 0.700000E+00,\r\n",
                dphi3),
       header + " 0.000000E+00,          NaN, 0.486342E+00, 0.309615E-01, 0.000000E+00,     Infinity,\r\n"
                " 0.500000E+01, 0.705792E+01, 0.449321E+00, 0.286047E-01, 0.930575E-03,    -Infinity,\r\n"
                " 0.100000E+02, 0.600000E+01, 0.400000E+00, 0.250000E-01, 0.120000E-02, 0.900000E+02,\r\n",
       18 - 4},
      {"no depth points", "an empty depth list gives empty panels, still a figure",
       modefile("", ""), header, 0},
      {"LF line ends", "the files read the same without carriage returns",
       lf(modefile(phi3, dphi3)), lf(resp3), 18},
  };
  for (const DrawCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.why);
    TempDir site;
    writesite(site.path, layer3, c.mode, c.response);
    Result r = runplot(site.path);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    checkfigure(site.path, 3, c.points);
  }
}

// Depth points come in the order of depth.csv, not sorted: the line must go
// down the column, not zigzag back up.
TEST(PlotDraws, JoinsPointsInOrderOfDepth) {
  TempDir site;
  writesite(site.path, layer3,
            modefile("0.1000000E+02, 0.700000E+00,\r\n0.0000000E+00, 0.100000E+01,\r\n"
                     "0.5000000E+01, 0.923880E+00,\r\n",
                     dphi3),
            header +
                " 0.100000E+02, 0.600000E+01, 0.400000E+00, 0.250000E-01, 0.120000E-02, 0.900000E+02,\r\n"
                " 0.000000E+00, 0.763944E+01, 0.486342E+00, 0.309615E-01, 0.000000E+00, 0.000000E+00,\r\n"
                " 0.500000E+01, 0.705792E+01, 0.449321E+00, 0.286047E-01, 0.930575E-03, 0.670014E+02,\r\n");
  Result r = runplot(site.path);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string svg = readfile(site.path / "profile.svg");
  std::size_t lines = 0;
  for (const std::string& tag : tags(svg, "<polyline")) {
    if (attribute(tag, "class") != "curve") continue;
    ++lines;
    const std::string pts = attribute(tag, "points");
    std::vector<double> ys;
    std::istringstream in(pts);
    for (std::string pair; in >> pair;) ys.push_back(std::stod(pair.substr(pair.find(',') + 1)));
    ASSERT_EQ(ys.size(), 3u) << pts;
    EXPECT_LT(ys[0], ys[1]) << pts;
    EXPECT_LT(ys[1], ys[2]) << pts;
  }
  EXPECT_EQ(lines, 6u);
}

// ------------------------------------------------------------ faults

struct FaultCase {
  const char* why;
  const char* file;      // the file replaced or removed
  const char* contents;  // nullptr: the file is missing
  const char* message;   // expected in standard error
};

// Every fault ends with status 2 and a message naming the file (and line),
// leaves no profile.svg where there was none, and an older one untouched.
TEST(PlotFaults, MissingOrMalformedFiles) {
  const std::string goodresp = resp3;
  const std::vector<FaultCase> cases = {
      {"layer.csv missing", "layer.csv", nullptr, "vantorik-plot: layer.csv: cannot open"},
      {"mode.csv missing", "mode.csv", nullptr, "vantorik-plot: mode.csv: cannot open"},
      {"response.csv missing", "response.csv", nullptr, "vantorik-plot: response.csv: cannot open"},
      {"a word where a number belongs", "response.csv",
       "z,Amax,Vmax,Dmax,gmamax,taumax\r\n"
       " 0.000000E+00, 0.763944E+01, 0.486342E+00, 0.309615E-01, 0.000000E+00, 0.000000E+00,\r\n"
       " 0.500000E+01,      garbage, 0.449321E+00, 0.286047E-01, 0.930575E-03, 0.670014E+02,\r\n",
       "vantorik-plot: response.csv, line 3: bad number in column 2"},
      {"a row cut short", "response.csv",
       "z,Amax,Vmax,Dmax,gmamax,taumax\r\n 0.000000E+00, 0.763944E+01, 0.486342E+00, 0.309615E-01, 0.0,\r\n",
       "vantorik-plot: response.csv, line 2: missing column 6"},
      {"an empty field inside a row", "response.csv",
       "z,Amax,Vmax,Dmax,gmamax,taumax\r\n 0.000000E+00, 0.763944E+01,, 0.309615E-01, 0.0, 0.0,\r\n",
       "vantorik-plot: response.csv, line 2: bad number in column 3"},
      {"the header is missing", "response.csv",
       " 0.000000E+00, 0.763944E+01, 0.486342E+00, 0.309615E-01, 0.000000E+00, 0.000000E+00,\r\n",
       "vantorik-plot: response.csv, line 1: expected the header"},
      {"an empty response.csv", "response.csv", "", "vantorik-plot: response.csv, line 1: expected the header"},
      {"a modal value that is not a number", "mode.csv",
       "mode,  1,\r\nfs, 2.5.0,\r\n", "vantorik-plot: mode.csv, line 2: bad number in column 2"},
      {"mode.csv cut off before the slope table", "mode.csv",
       "mode,  1,\r\nfs, 0.25E+01,\r\nTs, 0.4,\r\nh, 0.05,\r\ncD, 1,\r\nbeta, 1.2,\r\nrMe, 0.8,\r\nabsH, 1,\r\n"
       "S_AG, 6,\r\nS_DB, 0.02,\r\nzo,phi(  1),\r\n0.0, 1.0,\r\n",
       "vantorik-plot: mode.csv, line 13: the file ends before the row \"zo,dphi(...\""},
      {"a bad layer value, through vantorik's own reader", "layer.csv", "0,1.8,200,1,0.05\r\n20,2.0,fast,1,0.02\r\n",
       "vantorik-plot: layer.csv, line 2: bad real number in value 3"},
      {"an empty layer.csv", "layer.csv", "", "vantorik-plot: layer.csv: the file has no rows"},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.why);
    for (bool older : {false, true}) {
      TempDir site;
      writesite(site.path, layer3, modefile(phi3, dphi3), goodresp);
      if (c.contents) {
        writefile(site.path / c.file, c.contents);
      } else {
        fs::remove(site.path / c.file);
      }
      if (older) writefile(site.path / "profile.svg", "older figure");
      const std::vector<std::string> before = listing(site.path);
      Result r = runplot(site.path);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      EXPECT_EQ(listing(site.path), before) << "a file was created or removed";
      if (older) {
        EXPECT_EQ(readfile(site.path / "profile.svg"), "older figure");
      }
    }
  }
}

// A figure that cannot take the place of profile.svg (here a folder of that
// name) is a fault of its own, and the temporary file goes away.
TEST(PlotFaults, FigureCannotBeReplaced) {
  TempDir site;
  writesite(site.path, layer3, modefile(phi3, dphi3), resp3);
  fs::create_directory(site.path / "profile.svg");
  const std::vector<std::string> before = listing(site.path);
  Result r = runplot(site.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("vantorik-plot: profile.svg: "), std::string::npos) << r.err;
  EXPECT_EQ(listing(site.path), before);
}

// A symbolic link planted under the name of the temporary file is never
// followed: the file it points to is not created, and the figure is written.
TEST(PlotFaults, PlantedLinkAtTheTemporaryName) {
  TempDir site;
  writesite(site.path, layer3, modefile(phi3, dphi3), resp3);
  // exec keeps the shell's process number, which names the temporary file.
  Result r = runcommand("ln -s victim .profile.svg.$$-0.tmp && exec '" + plotbin().string() + "'", site.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(site.path / "victim"));
  EXPECT_NE(readfile(site.path / "profile.svg").find("</svg>"), std::string::npos);
}

TEST(PlotCommandLine, HelpAndUnknownArguments) {
  TempDir empty;
  Result help = runplot(empty.path, " --help");
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"layer.csv", "mode.csv", "response.csv", "profile.svg", "Amax", "taumax", "cv*vs"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_TRUE(listing(empty.path).empty()) << "--help must not touch the folder";

  Result bad = runplot(empty.path, " --nonsense");
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("--nonsense"), std::string::npos);
}

}  // namespace
