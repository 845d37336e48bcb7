// vantorik-plot: the figure it draws from a real run of every example site,
// honest lines, hostile result files that must never crash it, the options,
// the faults that must leave no figure behind, and its axis code on its own.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "axis.h"
#include "figure.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

namespace fs = std::filesystem;
using namespace testutil;

namespace {

fs::path plotbin() { return toolpath("vantorik-plot"); }

Result runplot(const fs::path& dir, const std::string& args = "") { return runtool("vantorik-plot", dir, args); }

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
  return n;
}

// The start tags of every element of one kind, e.g. "<path".
std::vector<std::string> tags(const std::string& svg, const std::string& open) {
  std::vector<std::string> out;
  for (std::size_t p = svg.find(open + " "); p != std::string::npos; p = svg.find(open + " ", p + 1))
    out.push_back(svg.substr(p, svg.find('>', p) - p + 1));
  return out;
}

std::string attribute(const std::string& tag, const std::string& name) {
  const std::size_t p = tag.find(" " + name + "=\"");
  if (p == std::string::npos) return "";
  const std::size_t from = p + name.size() + 3;
  return tag.substr(from, tag.find('"', from) - from);
}

// One panel's elements: from its group's start tag to the next panel's.
std::string panel(const std::string& svg, const std::string& id) {
  const std::size_t from = svg.find("id=\"panel-" + id + "\"");
  if (from == std::string::npos) return "";
  const std::size_t next = svg.find("id=\"panel-", from + 1);
  return svg.substr(from, next == std::string::npos ? std::string::npos : next - from);
}

struct Xy {
  double x, y;
};

// The runs of a path's data: "M x y L x y ... M x y ...".
std::vector<std::vector<Xy>> runs(const std::string& d) {
  std::vector<std::vector<Xy>> out;
  std::istringstream in(d);
  for (std::string word; in >> word;) {
    if (word[0] == 'M') out.emplace_back();
    double y = 0;
    in >> y;
    out.back().push_back({std::stod(word.substr(1)), y});
  }
  return out;
}

void requiretools() {
  for (const char* tool : {"xmllint", "rsvg-convert"})
    ASSERT_EQ(runcommand(std::string("command -v ") + tool, fs::temp_directory_path()).status, 0)
        << tool << " is missing: apt-get install libxml2-utils librsvg2-bin";
}

// What every figure must be: well-formed XML with nine panels, no coordinate
// that is not a number, and a picture when rendered.
void checkfigure(const fs::path& dir) {
  const fs::path svgpath = dir / "profile.svg";
  ASSERT_TRUE(fs::is_regular_file(svgpath));
  const std::string svg = readfile(svgpath);
  Result lint = runcommand("xmllint --noout profile.svg", dir);
  EXPECT_EQ(lint.status, 0) << lint.err;
  EXPECT_EQ(count(svg, "class=\"panel depth\""), 7u);
  // The spectra; the transfer |H|, or with a record's spectra the
  // amplification that draws it too; the amplification of the random
  // vibration or the nonlinear analysis alone; a recorded motion's
  // histories; the nonlinear loops.
  const bool record = fs::exists(dir / "ts_spectra.csv");
  const bool rvt = fs::exists(dir / "rvt_spectra.csv") &&
                   !vantorik::parse_rvt_spectra_csv(readfile(dir / "rvt_spectra.csv")).input.empty();
  const bool nonlinear = fs::exists(dir / "nl_spectra.csv");
  const std::size_t xy = 2 + (!record && (rvt || nonlinear) ? 1 : 0) +
                         (fs::exists(dir / "ts_surface.csv") ? 1 : 0) + (fs::exists(dir / "nl_loops.csv") ? 1 : 0);
  EXPECT_EQ(count(svg, "class=\"panel xy\""), xy);
  for (const char* kind : {"<line", "<path", "<circle", "<rect", "<text"})
    for (const std::string& tag : tags(svg, kind))
      for (const char* name : {"d", "x", "y", "x1", "y1", "x2", "y2", "cx", "cy", "width", "height"}) {
        std::string value = attribute(tag, name);
        for (char& c : value) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(value.find("nan"), std::string::npos) << tag;
        EXPECT_EQ(value.find("inf"), std::string::npos) << tag;
      }
  // Rendered, the figure must hold far more than a blank page of its size.
  const std::vector<std::string> root = tags(svg, "<svg");
  ASSERT_EQ(root.size(), 1u);
  TempDir scratch;
  writefile(scratch.path / "blank.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                                            attribute(root[0], "width") + "\" height=\"" +
                                            attribute(root[0], "height") +
                                            "\"><rect width=\"100%\" height=\"100%\" fill=\"#fff\"/></svg>\n");
  fs::copy_file(svgpath, scratch.path / "figure.svg");
  Result render = runcommand("rsvg-convert figure.svg -o figure.png && rsvg-convert blank.svg -o blank.png",
                             scratch.path);
  ASSERT_EQ(render.status, 0) << render.err;
  EXPECT_GT(fs::file_size(scratch.path / "figure.png"), 5 * fs::file_size(scratch.path / "blank.png"));
}

// The six significant digits "mode.csv" prints.
std::string printed(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.5e", v);
  return buf;
}

// ------------------------------------------------------------ example sites

std::vector<std::string> examples() {
  std::vector<std::string> names;
  for (const fs::path& site : examplesites()) names.push_back(site.filename().string());
  return names;
}

class ExampleSite : public ::testing::TestWithParam<std::string> {};

// The whole chain as an engineer runs it: vantorik, then vantorik-plot over a
// stale figure, in a copy of the example's folder.
TEST_P(ExampleSite, RunThenPlot) {
  requiretools();
  TempDir site;
  fs::copy(sourcepath("examples/" + GetParam()), site.path, fs::copy_options::recursive);
  for (const char* made : {"mode.csv", "response.csv"}) fs::remove(site.path / made);
  writefile(site.path / "profile.svg", "stale");
  ASSERT_EQ(runprogram(site.path).status, 0);
  Result plot = runplot(site.path);
  ASSERT_EQ(plot.status, 0) << plot.err;
  EXPECT_EQ(plot.err + plot.out, "");
  checkfigure(site.path);

  // The transfer's value at the natural frequency is absH, to the digits
  // mode.csv prints; the panel's values carry it (the amplification panel's,
  // which draws |H| too, beside a record's spectra).
  const vantorik::ModeTable mode = vantorik::parse_mode_csv(readfile(site.path / "mode.csv"));
  const std::string svg = readfile(site.path / "profile.svg");
  const std::string transfer = panel(svg, fs::exists(site.path / "ts_spectra.csv") ? "amplification" : "transfer");
  const std::size_t at = transfer.find("|H(fs)| = ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(printed(std::strtod(transfer.c_str() + at + 10, nullptr)), printed(mode.absh[0]));
  char shown[32];
  std::snprintf(shown, sizeof shown, "fs = %.4g", mode.frequency[0]);
  EXPECT_NE(svg.find(shown), std::string::npos) << shown;
  for (const char* word : {"absH = ", "cD = ", "S_AG = ", "S_DB = "}) EXPECT_NE(svg.find(word), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleSite, ::testing::ValuesIn(examples()),
                         [](const ::testing::TestParamInfo<std::string>& site) {
                           std::string name;
                           for (char c : site.param) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Strain and stress step at an interface: no segment of their lines, the
// pull-back's, RVT's or the record's, may join points of two layers. The depth axis of the
// layered site runs from 0 at the panel's top to the top of the base at its
// foot.
TEST(PlotLines, StrainAndStressBreakAtEveryInterface) {
  const fs::path dir = sourcepath("examples/layered");
  TempDir site;
  fs::copy(dir, site.path, fs::copy_options::recursive);
  ASSERT_EQ(runplot(site.path).status, 0);
  const std::string svg = readfile(site.path / "profile.svg");
  const vantorik::Site s = vantorik::read_site(dir.string());
  std::vector<double> tops;
  for (const vantorik::Layer& l : s.layers) tops.push_back(l.top);
  for (const char* id : {"gmamax", "taumax"}) {
    SCOPED_TRACE(id);
    const std::string p = panel(svg, id);
    const std::string area = tags(p, "<rect").at(0);
    const double y0 = std::stod(attribute(area, "y")), h = std::stod(attribute(area, "height"));
    std::size_t methods = 0;
    for (const std::string& tag : tags(p, "<path")) {
      if (attribute(tag, "class") != "curve") continue;
      ++methods;
      const std::vector<std::vector<Xy>> lines = runs(attribute(tag, "d"));
      ASSERT_EQ(lines.size(), tops.size() - 1) << "one line per layer";
      for (const std::vector<Xy>& run : lines)
        for (std::size_t i = 1; i < run.size(); ++i) {
          const double za = (run[i - 1].y - y0) / h * tops.back(), zb = (run[i].y - y0) / h * tops.back();
          bool inside = false;
          for (std::size_t k = 0; k + 1 < tops.size(); ++k)
            inside = inside || (za >= tops[k] - 0.01 && zb <= tops[k + 1] + 0.01);
          EXPECT_TRUE(inside) << "segment from " << za << " to " << zb;
        }
    }
    EXPECT_EQ(methods, 3u) << "the pull-back, RVT and the record";
  }
}

// ------------------------------------------------------------ second method

// The texts of a panel's legend, in order.
std::vector<std::string> legendtexts(const std::string& panel) {
  std::vector<std::string> out;
  // A name too long for its box goes on in the lines after its first.
  const std::string open = "class=\"legend-text", more = " more";
  for (std::size_t p = panel.find(open); p != std::string::npos; p = panel.find(open, p + 1)) {
    const bool continued = panel.compare(p + open.size(), more.size(), more) == 0;
    const std::size_t from = panel.find('>', p) + 1;
    const std::string text = panel.substr(from, panel.find('<', from) - from);
    if (continued && !out.empty())
      out.back() += " " + text;
    else
      out.push_back(text);
  }
  return out;
}

// Every point of a panel's curves, a path after another, in depth order.
std::vector<std::vector<Xy>> curves(const std::string& panel) {
  std::vector<std::vector<Xy>> out;
  for (const std::string& tag : tags(panel, "<path"))
    if (attribute(tag, "class") == "curve") {
      out.emplace_back();
      for (const std::vector<Xy>& run : runs(attribute(tag, "d"))) out.back().insert(out.back().end(), run.begin(), run.end());
    }
  return out;
}

// With vantorik-rvt's files in the folder, the panels of the quantities both
// methods give carry both, each from its own column: at the depth of the
// pull-back's largest value, the two lines stand from the panel's zero line in
// the ratio of the two files' values. Without the files the figure is the
// pull-back's alone.
TEST(PlotOverlay, BothMethodsWhereTheRvtFilesAre) {
  requiretools();
  TempDir site;
  fs::copy(sourcepath("examples/layered"), site.path, fs::copy_options::recursive);
  for (const char* name : {"ts.csv", "ts_spectra.csv", "ts_transfer.csv", "ts_surface.csv"}) fs::remove(site.path / name);
  ASSERT_EQ(runplot(site.path).status, 0);
  checkfigure(site.path);
  std::string svg = readfile(site.path / "profile.svg");
  const vantorik::ResponseTable r = vantorik::parse_response_csv(readfile(site.path / "response.csv"));
  const vantorik::RvtTable t = vantorik::parse_rvt_csv(readfile(site.path / "rvt.csv"));
  struct Shared {
    const char* id;
    const std::vector<double>& pullback;
    const std::vector<double>& rvt;
    std::vector<std::string> legend;
  };
  const std::vector<Shared> shared = {
      {"Amax", r.amax, t.aabs, {"pull-back, relative", "RVT, absolute"}},
      {"Dmax", r.dmax, t.drel, {"pull-back", "RVT"}},
      {"gmamax", r.strain, t.strain, {"pull-back", "RVT"}},
      {"taumax", r.stress, t.stress, {"pull-back", "RVT"}},
  };
  for (const Shared& c : shared) {
    SCOPED_TRACE(c.id);
    const std::string p = panel(svg, c.id);
    EXPECT_EQ(legendtexts(p), c.legend);
    const std::vector<std::vector<Xy>> lines = curves(p);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[0].size(), r.z.size());
    ASSERT_EQ(lines[1].size(), t.z.size());
    ASSERT_EQ(r.z, t.z);
    std::string zero;
    for (const std::string& tag : tags(p, "<line"))
      if (attribute(tag, "class") == "zero") zero = attribute(tag, "x1");
    ASSERT_NE(zero, "");
    const double x0 = std::stod(zero);
    const std::size_t i = static_cast<std::size_t>(std::max_element(c.pullback.begin(), c.pullback.end()) - c.pullback.begin());
    EXPECT_NEAR((lines[1][i].x - x0) / (lines[0][i].x - x0), c.rvt[i] / c.pullback[i], 0.01 * c.rvt[i] / c.pullback[i]);
  }
  for (const char* id : {"phi", "Vmax"}) {
    EXPECT_EQ(curves(panel(svg, id)).size(), 1u) << id;
    EXPECT_TRUE(legendtexts(panel(svg, id)).empty()) << id;
  }
  const std::vector<std::string> spectrum = legendtexts(panel(svg, "spectrum"));
  EXPECT_EQ(spectrum, (std::vector<std::string>{"input spectrum", "pull-back: S / |H(T)|",
                                                "RVT: base top", "RVT: surface"}));
  EXPECT_EQ(curves(panel(svg, "spectrum")).size(), 4u);

  fs::remove(site.path / "rvt.csv");
  fs::remove(site.path / "rvt_spectra.csv");
  ASSERT_EQ(runplot(site.path).status, 0);
  svg = readfile(site.path / "profile.svg");
  EXPECT_EQ(svg.find("RVT"), std::string::npos);
  EXPECT_EQ(svg.find("absolute"), std::string::npos);
  for (const char* id : {"Amax", "Dmax", "gmamax", "taumax"}) {
    EXPECT_EQ(curves(panel(svg, id)).size(), 1u) << id;
    EXPECT_TRUE(legendtexts(panel(svg, id)).empty()) << id;
  }
  EXPECT_EQ(curves(panel(svg, "spectrum")).size(), 2u);
}

// With a recorded motion's files (vantorik-timeseries or vantorik-eql
// --method timeseries) the record's peaks are laid over every panel of a
// quantity it gives, in the ratio of the files' values; its spectra join the
// spectrum panel, and its histories, input and surface, have a panel.
TEST(PlotOverlay, RecordWhereTheTimeseriesFilesAre) {
  requiretools();
  TempDir site;
  fs::copy(sourcepath("examples/layered"), site.path, fs::copy_options::recursive);
  for (const char* name : {"rvt.csv", "rvt_spectra.csv"}) fs::remove(site.path / name);
  ASSERT_EQ(runplot(site.path).status, 0);
  checkfigure(site.path);
  const std::string svg = readfile(site.path / "profile.svg");
  const vantorik::ResponseTable r = vantorik::parse_response_csv(readfile(site.path / "response.csv"));
  const vantorik::TsTable t = vantorik::parse_ts_csv(readfile(site.path / "ts.csv"));
  ASSERT_EQ(r.z, t.z);
  const struct {
    const char* id;
    const std::vector<double>& pullback;
    const std::vector<double>& record;
    std::vector<std::string> legend;
  } shared[] = {
      {"Amax", r.amax, t.aabs, {"pull-back, relative", "record, absolute"}},
      {"Vmax", r.vmax, t.vrel, {"pull-back", "record"}},
      {"Dmax", r.dmax, t.drel, {"pull-back", "record"}},
      {"gmamax", r.strain, t.strain, {"pull-back", "record"}},
      {"taumax", r.stress, t.stress, {"pull-back", "record"}},
  };
  for (const auto& c : shared) {
    SCOPED_TRACE(c.id);
    const std::string p = panel(svg, c.id);
    EXPECT_EQ(legendtexts(p), c.legend);
    const std::vector<std::vector<Xy>> lines = curves(p);
    ASSERT_EQ(lines.size(), 2u);
    ASSERT_EQ(lines[1].size(), t.z.size());
    std::string zero;
    for (const std::string& tag : tags(p, "<line"))
      if (attribute(tag, "class") == "zero") zero = attribute(tag, "x1");
    ASSERT_NE(zero, "");
    const double x0 = std::stod(zero);
    const std::size_t i =
        static_cast<std::size_t>(std::max_element(c.pullback.begin(), c.pullback.end()) - c.pullback.begin());
    EXPECT_NEAR((lines[1][i].x - x0) / (lines[0][i].x - x0), c.record[i] / c.pullback[i],
                0.01 * c.record[i] / c.pullback[i]);
  }
  EXPECT_EQ(legendtexts(panel(svg, "spectrum")),
            (std::vector<std::string>{"input spectrum", "pull-back: S / |H(T)|", "record: input", "record: base top",
                                      "record: surface"}));
  const std::string histories = panel(svg, "histories");
  EXPECT_EQ(legendtexts(histories), (std::vector<std::string>{"surface, absolute", "input (record as applied)"}));
  EXPECT_EQ(curves(histories).size(), 2u);
}

// With the nonlinear analysis's files (vantorik-timeseries --method
// nonlinear) its peaks join the record's on every panel of a quantity, its
// surface spectrum the spectra, and its loops a panel of their own, every
// sample of each; a malformed nl_loops.csv is refused naming its line.
TEST(PlotOverlay, NonlinearLoopsBesideThePeaksAndTheSpectra) {
  requiretools();
  TempDir site;
  fs::copy(sourcepath("examples/layered"), site.path, fs::copy_options::recursive);
  for (const char* name : {"rvt.csv", "rvt_spectra.csv"}) fs::remove(site.path / name);
  // Two layers with a curve each; the record at a tenth of its peak.
  writefile(site.path / "curves.csv", "1,1e-5,1,0.01\r\n1,1e-3,0.5,0.1\r\n2,1e-5,1,0.01\r\n2,1e-3,0.6,0.08\r\n");
  vantorik::MethodOptions o;
  o.own = {{"--loops", "1,2"}};
  vantorik::MotionOptions m;
  m.pga = 0.49;
  const vantorik::MethodOutcome out =
      vantorik::method_folder("nonlinear", site.path.string(), sourcepath("examples/timeseries/NIS090.AT2").string(), m, o);
  ASSERT_EQ(out.status, 0) << out.diagnostic;
  for (const auto& [name, bytes] : out.files) writefile(site.path / name, bytes);
  ASSERT_EQ(runplot(site.path).status, 0);
  checkfigure(site.path);
  const std::string svg = readfile(site.path / "profile.svg");
  EXPECT_EQ(legendtexts(panel(svg, "Amax")),
            (std::vector<std::string>{"pull-back, relative", "record, absolute", "nonlinear, absolute"}));
  for (const char* id : {"Vmax", "Dmax", "gmamax", "taumax"})
    EXPECT_EQ(legendtexts(panel(svg, id)), (std::vector<std::string>{"pull-back", "record", "nonlinear"})) << id;
  const std::vector<std::string> spectra = legendtexts(panel(svg, "spectrum"));
  EXPECT_EQ(spectra.back(), "nonlinear: surface");
  const std::string loops = panel(svg, "loops");
  EXPECT_EQ(legendtexts(loops), (std::vector<std::string>{"layer 1", "layer 2"}));
  const vantorik::NlLoopsTable t = vantorik::parse_nl_loops_csv(readfile(site.path / "nl_loops.csv"));
  ASSERT_EQ(t.rows, (std::vector<int>{1, 2}));
  const std::vector<std::vector<Xy>> lines = curves(loops);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), t.time.size());

  writefile(site.path / "nl_loops.csv", "t,gma(1),tau(1)\r\n0,1e-5,abc,\r\n");
  const Result bad = runplot(site.path);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.err.find("nl_loops.csv, line 2: bad real number in value 3 (\"abc\")"), std::string::npos) << bad.err;
}

// ------------------------------------------------------------ hostile results

// Two layers over the base, the spectrum at the base's outcrop, three depths.
const char* const layer3 = "0,1.8,200,1,0.05\r\n8,1.9,250,1.2,0.03\r\n20,2.0,400,1,0.02\r\n";
const char* const sag3 = "1,3\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n";
const char* const depth3 = "0\r\n5\r\n10\r\n";

std::string modefile(const std::string& modal, const std::string& phirows, const std::string& dphirows) {
  return "mode,  1,\r\n" + modal + "zo,phi(  1),\r\n" + phirows + "zo,dphi(  1),\r\n" + dphirows;
}

// The nine modal rows, each with the one value v.
std::string modal(const std::string& v) {
  std::string out;
  for (const char* label : {"fs", "Ts", "h", "cD", "beta", "rMe", "absH", "S_AG", "S_DB"})
    out += std::string(label) + "," + v + ",\r\n";
  return out;
}

const std::string goodmodal =
    "fs, 0.250000E+01,\r\nTs, 0.400000E+00,\r\nh, 0.500000E-01,\r\ncD, 0.100000E+01,\r\nbeta, 0.127324E+01,\r\n"
    "rMe, 0.810569E+00,\r\nabsH, 0.300000E+01,\r\nS_AG, 0.600000E+01,\r\nS_DB, 0.243171E-01,\r\n";
const std::string header = "z,Amax,Vmax,Dmax,gmamax,taumax\r\n";

// Rows of a depth table and of the response with one value everywhere.
std::string tablerows(int n, const std::string& z, const std::string& v, int values) {
  std::string out;
  for (int i = 0; i < n; ++i) {
    out += z.empty() ? std::to_string(i * 0.01) : z;
    for (int k = 0; k < values; ++k) out += "," + v;
    out += ",\r\n";
  }
  return out;
}

void writesite(const fs::path& dir, const std::string& layer, const std::string& depth, const std::string& mode,
               const std::string& resp) {
  writefile(dir / "layer.csv", layer);
  writefile(dir / "S_AG.csv", sag3);
  writefile(dir / "depth.csv", depth);
  writefile(dir / "mode.csv", mode);
  writefile(dir / "response.csv", resp);
}

// The small site with vantorik's own results.
void writegood(const fs::path& dir) {
  writefile(dir / "layer.csv", layer3);
  writefile(dir / "S_AG.csv", sag3);
  writefile(dir / "depth.csv", depth3);
  ASSERT_EQ(runprogram(dir).status, 0);
}

// The figure drawn from whatever the folder's result files hold, without the
// program's check that they are of the site's files: the drawing itself must
// survive any numbers. 0 when drawn, the status of the refusal otherwise.
int draw(const fs::path& dir) {
  try {
    writefile(dir / "profile.svg", plot::figure(plot::readinputs(dir.string()), plot::Options{}));
    return 0;
  } catch (const vantorik::Error& e) {
    return e.status;
  }
}

struct Hostile {
  const char* why;
  std::string layer, mode, response;
};

std::vector<Hostile> hostile() {
  std::string thousand;
  for (int i = 0; i <= 1000; ++i) thousand += std::to_string(i * 0.01) + ",1.8," + std::to_string(100 + i) + ",1,0.03\r\n";
  const std::string good = modefile(goodmodal, tablerows(3, "", "0.5", 1), tablerows(3, "", "-0.01", 1));
  return {
      {"a lone subnormal strain", layer3, good,
       header + " 0, 1, 1, 1, 0, 0,\r\n 5, 1, 1, 1, 0.494066-323, 0,\r\n 10, 1, 1, 1, 0, 0,\r\n"},
      {"every value zero", layer3, modefile(modal("0"), tablerows(3, "0", "0", 1), tablerows(3, "0", "0", 1)),
       header + tablerows(3, "0", "0", 5)},
      {"infinities, depths included", layer3,
       modefile(modal("Infinity"), tablerows(3, "Infinity", "-Infinity", 1), tablerows(3, "Infinity", "-Infinity", 1)),
       header + tablerows(2, "-Infinity", "Infinity", 5) + " 5, 1, -Infinity, 1, Infinity, 1,\r\n"},
      {"NaN everywhere", layer3, modefile(modal("NaN"), tablerows(3, "NaN", "NaN", 1), tablerows(3, "NaN", "NaN", 1)),
       header + tablerows(3, "NaN", "NaN", 5)},
      {"the largest doubles", layer3, modefile(modal("0.179769+309"), tablerows(2, "", "-0.179769+309", 1),
                                               tablerows(2, "", "0.179769+309", 1)),
       header + " 0, 0.179769+309, -0.179769+309, 1, 1, 1,\r\n 5, -0.179769+309, 0.179769+309, 1, 1, 1,\r\n"},
      {"one depth row", layer3, modefile(goodmodal, tablerows(1, "5", "0.5", 1), tablerows(1, "5", "-0.01", 1)),
       header + tablerows(1, "5", "1", 5)},
      {"no depth rows", layer3, modefile(goodmodal, "", ""), header},
      {"a thousand layers", thousand, modefile(goodmodal, tablerows(1000, "", "0.5", 1), tablerows(1000, "", "-0.01", 1)),
       header + tablerows(1000, "", "1e-3", 5)},
  };
}

// Whatever the numbers of the result files, the figure is drawn or refused
// (status 2), never a crash, and never a partial profile.svg.
TEST(PlotHostile, NeverCrashesNeverLeavesAPartialFigure) {
  requiretools();
  for (const Hostile& c : hostile()) {
    SCOPED_TRACE(c.why);
    TempDir site;
    writesite(site.path, c.layer, depth3, c.mode, c.response);
    const std::vector<std::string> before = listing(site.path);
    const int status = draw(site.path);
    ASSERT_TRUE(status == 0 || status == 2) << status;
    std::vector<std::string> after = listing(site.path);
    if (status == 0) {
      checkfigure(site.path);
      after.erase(std::find(after.begin(), after.end(), "profile.svg"));
    }
    EXPECT_EQ(after, before);
  }
}

// A panel's notes, their wrapped lines joined again.
std::string notes(const std::string& panel) {
  std::string out;
  const std::string open = "class=\"note\">";
  for (std::size_t p = panel.find(open); p != std::string::npos; p = panel.find(open, p + 1)) {
    const std::size_t from = p + open.size();
    out += (out.empty() ? "" : " ") + panel.substr(from, panel.find('<', from) - from);
  }
  return out;
}

// What a panel says of the points it could not draw.
TEST(PlotHostile, PanelsCountWhatTheyLeaveOut) {
  TempDir site;
  writesite(site.path, layer3, depth3, modefile(goodmodal, tablerows(3, "", "0.5", 1), tablerows(3, "", "-0.01", 1)),
            header + " 0, NaN, 1, 1, 1, 1,\r\n 5, 1, 1, 1, 1, 1,\r\n Infinity, 1, 1, 1, 1, 1,\r\n");
  ASSERT_EQ(draw(site.path), 0);
  const std::string svg = readfile(site.path / "profile.svg");
  EXPECT_EQ(notes(panel(svg, "Amax")), "2 of 3 points not drawn (not finite)");
  EXPECT_EQ(notes(panel(svg, "Vmax")), "1 of 3 points not drawn (not finite)");
  writesite(site.path, layer3, depth3, modefile(goodmodal, tablerows(3, "", "NaN", 1), tablerows(3, "", "-0.01", 1)),
            header + tablerows(3, "", "1", 5));
  ASSERT_EQ(draw(site.path), 0);
  EXPECT_EQ(notes(panel(readfile(site.path / "profile.svg"), "phi")), "nothing to draw: no point finite");
}

const std::string rvtheader = "z,Aabs,Drel,gmamax,taumax\r\n";
const std::string spectraheader = "T,S_design,S_input,S_basetop,S_surface\r\n";

// Whatever numbers vantorik-rvt's files hold, the figure is drawn and whole.
TEST(PlotHostile, RvtFilesOfAnyNumbers) {
  requiretools();
  struct Case {
    const char* why;
    std::string rvt, spectra;
  };
  const std::vector<Case> cases = {
      {"NaN everywhere", rvtheader + tablerows(3, "NaN", "NaN", 4), spectraheader + tablerows(3, "NaN", "NaN", 4)},
      {"one row", rvtheader + tablerows(1, "5", "1", 4), spectraheader + tablerows(1, "0.4", "6", 4)},
      {"no rows", rvtheader, spectraheader},
      {"infinities, depths and periods included", rvtheader + tablerows(3, "Infinity", "-Infinity", 4),
       spectraheader + tablerows(3, "-Infinity", "Infinity", 4)},
      {"zero and negative periods and spectra on the log axes", rvtheader + tablerows(3, "", "-1", 4),
       spectraheader + tablerows(3, "0", "0", 4) + tablerows(2, "-0.5", "-3", 4)},
      {"depths far outside the column, the largest doubles", rvtheader + tablerows(2, "-0.179769+309", "0.179769+309", 4),
       spectraheader + tablerows(2, "0.179769+309", "0.494066-323", 4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir site;
    writegood(site.path);
    writefile(site.path / "rvt.csv", c.rvt);
    writefile(site.path / "rvt_spectra.csv", c.spectra);
    ASSERT_EQ(draw(site.path), 0);
    checkfigure(site.path);
  }
}

// ------------------------------------------------------------ options

// Every font size, in points on the printed page, from the style sheet and
// the page's size in mm over its viewBox in user units.
std::vector<double> printedsizes(const std::string& svg) {
  const std::string root = tags(svg, "<svg").at(0);
  const double mm = std::stod(attribute(root, "width"));
  std::istringstream box(attribute(root, "viewBox"));
  double x, y, w;
  box >> x >> y >> w;
  std::vector<double> out;
  for (std::size_t p = svg.find("font-size: "); p != std::string::npos; p = svg.find("font-size: ", p + 1))
    out.push_back(std::stod(svg.substr(p + 11)) * mm / 25.4 * 72 / w);
  return out;
}

TEST(PlotOptions, UnitsSizeAndPng) {
  requiretools();
  TempDir site;
  writegood(site.path);
  ASSERT_EQ(runplot(site.path).status, 0);
  std::string svg = readfile(site.path / "profile.svg");
  EXPECT_NE(svg.find("Units: input units"), std::string::npos);
  EXPECT_NE(svg.find("Amax (input units)"), std::string::npos);
  EXPECT_EQ(svg.find("m/s²"), std::string::npos);
  EXPECT_NE(svg.find("width=\"297mm\" height=\"210mm\""), std::string::npos);

  ASSERT_EQ(runplot(site.path, " --units si").status, 0);
  svg = readfile(site.path / "profile.svg");
  EXPECT_NE(svg.find("Units: SI"), std::string::npos);
  for (const char* label : {"Depth z (m)", "Amax (m/s²)", "Vmax (m/s)", "Dmax (×10⁻³) (m)", "τmax (kPa)", "Period T (s)",
                            "Frequency f (Hz)", "fs = 3.578 Hz", "S_AG = 6 m/s²"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;

  for (const auto& [size, shown] : std::vector<std::pair<std::string, std::string>>{
           {"a4", "width=\"297mm\" height=\"210mm\""},
           {"a3", "width=\"420mm\" height=\"297mm\""},
           {"200x140mm", "width=\"200mm\" height=\"140mm\""},
           {"1000x700mm", "width=\"1000mm\" height=\"700mm\""}}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(runplot(site.path, " --size " + size).status, 0);
    svg = readfile(site.path / "profile.svg");
    EXPECT_NE(svg.find(shown), std::string::npos);
    for (double pt : printedsizes(svg)) EXPECT_GE(pt, 7 - 1e-9);
    checkfigure(site.path);
  }

  ASSERT_EQ(runplot(site.path, " --png").status, 0);
  const std::string png = readfile(site.path / "profile.png");
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // The picture of the earlier figure is redrawn with the new one, or
  // neither is written.
  ASSERT_EQ(runplot(site.path, " --size a3").status, 0);
  EXPECT_NE(readfile(site.path / "profile.png"), png);
  const std::string svg3 = readfile(site.path / "profile.svg");
  const Result bare = runcommand("PATH=/nonexistent '" + plotbin().string() + "'", site.path);
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("profile.png of an earlier figure is to be redrawn and needs rsvg-convert"), std::string::npos)
      << bare.err;
  EXPECT_EQ(readfile(site.path / "profile.svg"), svg3);
}

TEST(PlotOptions, RefusedBeforeAnythingIsWritten) {
  TempDir site;
  writegood(site.path);
  const std::vector<std::pair<std::string, std::string>> cases = {
      {" --units imperial", "--units: bad value (\"imperial\"); expected si or input (see vantorik-plot --help)"},
      {" --units", "--units needs a value"},
      {" --size a5", "--size: bad value (\"a5\"); expected a4, a3 or WxHmm"},
      {" --size 150x120mm", "--size: bad value (\"150x120mm\"); expected a4, a3 or WxHmm (e.g. 250x180mm), from 200x140mm"},
      {" --size=100x70mm", "--size: bad value (\"100x70mm\"); expected"},
      {" --size 300x-5mm", "--size: bad value (\"300x-5mm\"); expected"},
      {" --size 1e3x700mm", "--size: bad value (\"1e3x700mm\"); expected"},
      {" --png=yes", "--png takes no value"},
      {" --nonsense", "unknown argument \"--nonsense\""},
      {" --png", "--png needs rsvg-convert"},
  };
  const std::vector<std::string> before = listing(site.path);
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args);
    // An empty PATH: no rsvg-convert to be found.
    const Result r = runcommand("PATH=/nonexistent '" + plotbin().string() + "'" + args, site.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("vantorik-plot: " + message), std::string::npos) << r.err;
    EXPECT_EQ(listing(site.path), before);
  }
  const Result help = runplot(site.path, " --help");
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"layer.csv", "mode.csv", "response.csv", "profile.svg", "--units", "--size", "--png"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(listing(site.path), before);
}

// ------------------------------------------------------------ faults

struct FaultCase {
  const char* why;
  const char* file;      // the file replaced or removed
  const char* contents;  // nullptr: the file is missing
  const char* message;   // expected in standard error, or on standard output for a failed check
  int status;
};

// Every fault names the file (and line), leaves no profile.svg where there was
// none, and an older one untouched.
TEST(PlotFaults, MissingOrMalformedFiles) {
  const std::vector<FaultCase> cases = {
      {"layer.csv missing", "layer.csv", nullptr, "vantorik-plot: layer.csv: cannot open", 2},
      {"S_AG.csv missing", "S_AG.csv", nullptr, "vantorik-plot: S_AG.csv: cannot open", 2},
      {"mode.csv missing", "mode.csv", nullptr, "vantorik-plot: mode.csv: cannot open", 2},
      {"response.csv missing", "response.csv", nullptr, "vantorik-plot: response.csv: cannot open", 2},
      {"a word where a number belongs", "response.csv",
       "z,Amax,Vmax,Dmax,gmamax,taumax\r\n 0, 1, 1, 1, 1, 1,\r\n 5, garbage, 1, 1, 1, 1,\r\n",
       "vantorik-plot: response.csv, line 3: bad real number in value 2 (\"garbage\")", 2},
      {"mode.csv cut off", "mode.csv", "mode,  1,\r\nfs, 2.5,\r\n",
       "vantorik-plot: mode.csv, line 3: the file ends before the row \"Ts,\"", 2},
      {"a word in vantorik-rvt's profile", "rvt.csv", "z,Aabs,Drel,gmamax,taumax\r\n 0, 1, 1, 1, 1,\r\n 5, 1, x, 1, 1,\r\n",
       "vantorik-plot: rvt.csv, line 3: bad real number in value 3 (\"x\")", 2},
      {"vantorik-rvt's spectra under another header", "rvt_spectra.csv", "T,S\r\n 0.1, 1,\r\n",
       "vantorik-plot: rvt_spectra.csv, line 1: bad header (\"T,S\"); expected", 2},
      {"a row of vantorik-rvt's spectra cut short", "rvt_spectra.csv",
       "T,S_design,S_input,S_basetop,S_surface\r\n 0.1, 1, 1,\r\n", "vantorik-plot: rvt_spectra.csv, line 2: ", 2},
      {"a bad layer value, through vantorik's own reader", "layer.csv", "0,1.8,200,1,0.05\r\n20,2.0,fast,1,0.02\r\n",
       "vantorik-plot: layer.csv, line 2: bad real number in value 3", 2},
      {"a layer.csv that fails vantorik's checks", "layer.csv", "0,1.8,200,1,0.05\r\n0,2.0,400,1,0.02\r\n",
       "エラー：層厚が零または負になっています\n 地層番号j=           1\n", 3},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.why);
    for (bool older : {false, true}) {
      TempDir site;
      writegood(site.path);
      if (c.contents)
        writefile(site.path / c.file, c.contents);
      else
        fs::remove(site.path / c.file);
      if (older) writefile(site.path / "profile.svg", "older figure");
      const std::vector<std::string> before = listing(site.path);
      Result r = runplot(site.path);
      EXPECT_EQ(r.status, c.status);
      if (c.status == 3) {
        EXPECT_EQ(r.out, c.message);
      } else {
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
      }
      EXPECT_EQ(listing(site.path), before) << "a file was created or removed";
      if (older) {
        EXPECT_EQ(readfile(site.path / "profile.svg"), "older figure");
      }
    }
  }
}

// After vantorik-eql the figure is of the converged profile: its title says
// so, and the transfer panel reaches mode.csv's absH at fs (the small-strain
// layer.csv would give another value).
TEST(PlotProfile, ConvergedProfileAfterEql) {
  requiretools();
  TempDir site;
  fs::copy(sourcepath("examples/eql"), site.path, fs::copy_options::recursive);
  fs::remove(site.path / "profile.svg");
  ASSERT_EQ(runtool("vantorik-eql", site.path).status, 0);
  const Result r = runplot(site.path);
  ASSERT_EQ(r.status, 0) << r.err;
  checkfigure(site.path);
  const std::string svg = readfile(site.path / "profile.svg");
  EXPECT_NE(svg.find("converged profile (layer_eq.csv)"), std::string::npos);
  const vantorik::ModeTable mode = vantorik::parse_mode_csv(readfile(site.path / "mode.csv"));
  const std::string transfer = panel(svg, "transfer");
  const std::size_t at = transfer.find("|H(fs)| = ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(printed(std::strtod(transfer.c_str() + at + 10, nullptr)), printed(mode.absh[0]));
  const vantorik::Site small = vantorik::read_site(site.path.string());
  EXPECT_NE(printed(vantorik::transfer_amplitude(small, small.input_row, mode.frequency[0])), printed(mode.absh[0]))
      << "the example cannot tell the two profiles apart";
}

// Results older than the site's files end with status 2 and what to run,
// and leave the older figure as it was: never a figure of two sites.
TEST(PlotProfile, ResultsOlderThanTheSiteAreRefused) {
  struct Case {
    const char* why;
    const char* example;
    std::string setup;  // shell text run in the site after the results
    const char* err;
  };
  const Case cases[] = {
      {"layer.csv edited after the run", "layered", "sed -i '1s/,140,/,150,/' layer.csv",
       "vantorik-plot: mode.csv is older than layer.csv: its natural frequency is "},
      {"depth.csv cut to two rows after the run", "layered", "head -n 2 depth.csv >d && mv d depth.csv",
       "depth.csv keeps 2 depths: response.csv is older than depth.csv; run vantorik (or vantorik-eql) again\n"},
      {"a depth of depth.csv moved after the run", "uniform", "sed -i '2s/.*/0.75/' depth.csv",
       "vantorik-plot: response.csv, line 3: depth "},
      {"vantorik-eql's results without its converged profile", "eql", "rm layer_eq.csv",
       "; run vantorik (or vantorik-eql) again\n"},
      {"vantorik-eql's results beside another run's converged profile", "eql",
       "sed -i '1s/,140,/,150,/' layer_eq.csv", ", layer_eq.csv gives "},
      {"vantorik-rvt's results older than depth.csv", "layered",
       "sed -i 's/^ 0.100000E+01,/ 0.110000E+01,/' rvt.csv",
       "vantorik-plot: rvt.csv, line 3: depth 1.1, depth.csv's depth there is 1: rvt.csv is older than depth.csv; run "
       "vantorik-rvt again\n"},
      {"vantorik-rvt's results of layer.csv beside vantorik-eql's converged profile: the same depths, other moduli",
       "eql", "'" + toolpath("vantorik-rvt").string() + "' >/dev/null 2>&1",
       "vantorik-plot: rvt.csv, line 3: the stress over the strain at depth 1 is 35280.1, but the shear modulus of "
       "layer_eq.csv there is 29241.4: rvt.csv is of another profile; run vantorik-rvt (for layer.csv) or vantorik-eql "
       "--method rvt (for its converged profile) again\n"},
      {"a record's results of layer.csv beside vantorik-eql's converged profile", "eql",
       "'" + toolpath("vantorik-timeseries").string() + "' --motion '" +
           sourcepath("examples/timeseries/NIS090.AT2").string() + "' >/dev/null 2>&1",
       "vantorik-plot: ts.csv, line 3: the stress over the strain at depth 1 is 35279.9, but the shear modulus of "
       "layer_eq.csv there is 29241.4: ts.csv is of another profile; run vantorik-timeseries (for layer.csv) or "
       "vantorik-eql --method timeseries (for its converged profile) again\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir site;
    fs::copy(sourcepath(std::string("examples/") + c.example), site.path, fs::copy_options::recursive);
    writefile(site.path / "profile.svg", "older figure");
    ASSERT_EQ(runcommand(c.setup, site.path).status, 0);
    const std::vector<std::string> before = listing(site.path);
    const Result r = runplot(site.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_EQ(readfile(site.path / "profile.svg"), "older figure");
    EXPECT_EQ(listing(site.path), before);
  }
}

// A figure that cannot take the place of profile.svg (here a folder of that
// name) is a fault of its own, and the temporary file goes away.
TEST(PlotFaults, FigureCannotBeReplaced) {
  TempDir site;
  writegood(site.path);
  fs::create_directory(site.path / "profile.svg");
  const std::vector<std::string> before = listing(site.path);
  Result r = runplot(site.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantorik-plot: profile.svg: a folder, not a file: no result can be written under its name\n");
  EXPECT_EQ(listing(site.path), before);
}

// A symbolic link planted under the name of the temporary file is never
// followed: the file it points to is not created, and the figure is written.
TEST(PlotFaults, PlantedLinkAtTheTemporaryName) {
  TempDir site;
  writegood(site.path);
  // exec keeps the shell's process number, which names the temporary file.
  Result r = runcommand("ln -s victim .profile.svg.$$-0.tmp && exec '" + plotbin().string() + "'", site.path);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(site.path / "victim"));
  EXPECT_NE(readfile(site.path / "profile.svg").find("</svg>"), std::string::npos);
}

// ------------------------------------------------------------ axes

// Every axis has a finite increasing range, a bounded number of ticks inside
// it with a label each, whatever the values.
TEST(PlotAxes, FiniteWhateverTheValues) {
  const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
  const double big = std::numeric_limits<double>::max(), tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<std::vector<double>> cases = {
      {}, {0, 0, 0}, {tiny}, {-tiny, tiny}, {nan, inf, -inf}, {big, -big}, {big}, {1e-310, 2e-310},
      {1, 1, 1}, {-1e-14, 0.5, 1}, {0.0012, 0.0015}, {1e300, 1e-300}, {12345678, 0.1},
  };
  for (const std::vector<double>& v : cases) {
    for (int which = 0; which < 2; ++which) {
      const plot::Axis a = which == 0 ? plot::linear(v, 5) : plot::logarithmic(v);
      SCOPED_TRACE(::testing::PrintToString(v) + (which ? " log" : " linear"));
      EXPECT_TRUE(std::isfinite(a.lo) && std::isfinite(a.hi) && a.lo < a.hi) << a.lo << " " << a.hi;
      EXPECT_GE(a.ticks.size(), 1u);
      EXPECT_LE(a.ticks.size(), 40u);
      EXPECT_EQ(a.labels.size(), a.ticks.size());
      for (double t : a.ticks) {
        const double f = a.fraction(t);
        EXPECT_TRUE(f >= -1e-9 && f <= 1 + 1e-9) << t;
      }
      for (double x : v)
        if (std::isfinite(x) && (which == 0 || x >= plot::least_log)) {
          EXPECT_TRUE(a.fraction(x) >= -1e-9 && a.fraction(x) <= 1 + 1e-9) << x;
        }
    }
  }
  // A given range too narrow for a normal double still has room for a tick.
  for (const auto& [lo, hi] : std::vector<std::pair<double, double>>{{0, tiny}, {1e10, 1e10 + 1e-6}, {big / 2, big}}) {
    const plot::Axis a = plot::range(lo, hi, 5);
    EXPECT_TRUE(a.lo < a.hi && std::isfinite(a.hi - a.lo)) << lo << " " << hi;
    for (double t : a.ticks) EXPECT_TRUE(a.fraction(t) >= -1e-9 && a.fraction(t) <= 1 + 1e-9) << t;
  }
  // Round ticks and their labels on an everyday axis.
  const plot::Axis a = plot::linear(std::vector<double>{-0.3, 1.7}, 5);
  EXPECT_EQ(a.lo, -0.5);
  EXPECT_EQ(a.hi, 2);
  EXPECT_EQ(a.labels, (std::vector<std::string>{"−0.5", "0", "0.5", "1.0", "1.5", "2.0"}));
}

}  // namespace
