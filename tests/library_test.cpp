// The library's public entry points: the in-memory run against the built
// program on the same bytes, the analysis on numbers against closed forms and
// against the example sites' printed results, the site readers' errors, the
// transfer amplitude, and the two result-file writers on their own.
#include <cmath>
#include <filesystem>
#include <numbers>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "methods/pullback/response.h"
#include "core/console.h"
#include "output/fields.h"
#include "methods/pullback/modefile.h"
#include "methods/pullback/responsefile.h"
#include "output/resultfile.h"
#include "programs/run.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

namespace {

using namespace testutil;
namespace fs = std::filesystem;
namespace v = vantorik;

constexpr double pi = std::numbers::pi;

struct Texts {
  std::string layer, sag, depth;
};

Texts example(const std::string& name) {
  const fs::path d = sourcepath("examples/" + name);
  return {readfile(d / "layer.csv"), readfile(d / "S_AG.csv"), readfile(d / "depth.csv")};
}

const std::string goodlayer = "0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n";
const std::string goodsag = "1,0\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n";
const std::string gooddepth = "0\r\n5\r\n";

// ---------------------------------------------------------------------------
// run_texts against the program

struct RunCase {
  std::string why;
  Texts texts;
};

void PrintTo(const RunCase& c, std::ostream* os) { *os << c.why; }

std::vector<RunCase> runcases() {
  std::vector<RunCase> cases;
  auto add = [&](std::string why, std::string layer, std::string sag, std::string depth) {
    cases.push_back({std::move(why), {std::move(layer), std::move(sag), std::move(depth)}});
  };
  for (const char* name : {"uniform", "layered", "outcrop"}) cases.push_back({std::string("example ") + name, example(name)});
  add("a small good site", goodlayer, goodsag, gooddepth);
  add("an empty depth list", goodlayer, goodsag, "");
  add("depths outside the column", goodlayer, goodsag, "-1\r\n0\r\n25\r\n20\r\n");
  // Every failed check.
  add("first top depth not 0", "0.5,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n", goodsag, gooddepth);
  add("zero thickness of layer 2",
      "0,1.8,200,1,0.05\r\n2,1.8,200,1,0.05\r\n2,1.8,200,1,0.05\r\n5,2.0,400,1,0.02\r\n", goodsag, gooddepth);
  add("empty layer file", "", goodsag, gooddepth);
  add("input row below 0", goodlayer, "1,-1\r\n0.1,6\r\n0.4,6\r\n", gooddepth);
  add("input row beyond the base", goodlayer, "1,3\r\n0.1,6\r\n", "");
  add("periods not increasing", goodlayer, "1,0\r\n0.1,6\r\n0.4,6\r\n0.4,6\r\n", gooddepth);
  add("header without spectrum rows", goodlayer, "1,0\r\n", gooddepth);
  add("no natural frequency: base row only", "0,2.0,400,1,0.02\r\n", goodsag, gooddepth);
  add("no natural frequency: zero velocity", "0,1.8,0,1,0.05\r\n10,2.0,400,1,0.02\r\n", goodsag, gooddepth);
  // Every malformed file.
  add("titles on the layer table", "z,rho,vs,cv,h\r\n" + goodlayer, goodsag, gooddepth);
  add("titles on the spectrum", goodlayer, "sfac,inputlayer\r\n" + goodsag, gooddepth);
  add("titles on the depth list", goodlayer, goodsag, "z\r\n" + gooddepth);
  add("an empty line in the layer table", "0,1.8,200,1,0.05\r\n\r\n20,2.0,400,1,0.02\r\n", goodsag, gooddepth);
  add("a short last layer row", "0,1.8,200,1,0.05\r\n20,2.0,400\r\n", goodsag, gooddepth);
  add("the input row written as a real", goodlayer, "1,1.0\r\n0.1,6\r\n", gooddepth);
  add("an empty spectrum file", goodlayer, "", gooddepth);
  add("a bad repeat count", goodlayer, goodsag, "0\r\n2*\r\n");
  // The run fuzz target's seeds: three files split at NUL bytes.
  for (const auto& entry : fs::directory_iterator(sourcepath("fuzz/corpus/run"))) {
    std::string in = readfile(entry.path());
    std::string parts[3];
    for (int i = 0; i < 3; ++i) {
      const std::size_t cut = i < 2 ? in.find('\0') : std::string::npos;
      parts[i] = in.substr(0, cut);
      if (cut == std::string::npos) break;
      in.erase(0, cut + 1);
    }
    add("seed " + entry.path().filename().string(), parts[0], parts[1], parts[2]);
  }
  return cases;
}

// Standard error as the program writes it: every diagnostic line prefixed.
std::string prefixed(const std::string& diagnostic) {
  std::string out;
  std::istringstream lines(diagnostic);
  for (std::string line; std::getline(lines, line);) out += "vantorik: " + line + "\n";
  return out;
}

class RunTexts : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunTexts, GivesWhatTheProgramGivesInAFolder) {
  const RunCase& c = GetParam();
  TempDir site;
  writefile(site.path / v::files::layer, c.texts.layer);
  writefile(site.path / v::files::spectrum, c.texts.sag);
  writefile(site.path / v::files::depth, c.texts.depth);
  const Result program = runprogram(site.path);
  const v::RunOutcome run = v::run_texts(c.texts.layer, c.texts.sag, c.texts.depth);

  EXPECT_EQ(run.status, program.status);
  EXPECT_EQ(run.console, program.out);
  EXPECT_EQ(prefixed(run.diagnostic), program.err);
  EXPECT_EQ(run.diagnostic.find("vantorik:"), std::string::npos);
  for (const auto& [name, bytes] : {std::pair{v::files::mode, &run.mode_csv}, std::pair{v::files::response, &run.response_csv}}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(bytes->has_value(), fs::exists(site.path / name));
    if (*bytes) {
      EXPECT_EQ(**bytes, readfile(site.path / name));
    }
  }
  // A completed run writes both files, whether its numbers are all finite or
  // not; a stopped run here stops before either.
  const bool completed = run.status == v::exit_done || run.status == v::exit_nonfinite;
  EXPECT_EQ(run.mode_csv.has_value(), completed);
  EXPECT_EQ(run.response_csv.has_value(), completed);
}

INSTANTIATE_TEST_SUITE_P(Table, RunTexts, ::testing::ValuesIn(runcases()),
                         [](const ::testing::TestParamInfo<RunCase>& i) { return "case" + std::to_string(i.index); });

// Whatever else a run's surroundings throw ends the run with status 2 and a
// diagnostic, never a crash; a file system error names its file, memory that
// cannot be had gives status 1.
TEST(RunGuarded, AnyOtherExceptionEndsTheRunWithItsDiagnostic) {
  struct Throwing : v::detail::MemoryFiles {
    int kind = 0;
    v::detail::InputFile input(const char* name) override {
      if (std::string_view(name) == v::files::spectrum) {
        if (kind == 0)
          throw fs::filesystem_error("status", fs::path(name), std::make_error_code(std::errc::permission_denied));
        if (kind == 1) throw std::runtime_error("something else");
        throw std::bad_alloc();
      }
      return v::detail::MemoryFiles::input(name);
    }
  };
  const std::pair<int, std::string> want[] = {
      {v::exit_runtime, "S_AG.csv: Permission denied\n"},
      {v::exit_runtime, "something else\n"},
      {v::exit_memory, "out of memory\n"},
  };
  for (int kind = 0; kind < 3; ++kind) {
    SCOPED_TRACE(want[kind].second);
    Throwing files;
    files.kind = kind;
    files.layer = goodlayer;
    std::string console, diagnostic;
    v::detail::Console con;
    con.memory = &console;
    con.diagnostics = &diagnostic;
    EXPECT_EQ(v::detail::runguarded(con, files), want[kind].first);
    EXPECT_EQ(diagnostic, want[kind].second);
    EXPECT_EQ(console, bannerbytes());
    EXPECT_FALSE(files.modecomplete);
  }
}

// ---------------------------------------------------------------------------
// analyse on numbers

// One layer of 20 m (vs 200, h 0.05) over a base: tg = 0.4, a flat spectrum
// of 6 at the top of the base.
v::Site uniformsite() {
  v::Site s;
  s.layers = {{0, 1.8, 200, 1, 0.05}, {20, 2.0, 400, 1, 0.02}};
  s.scale = 1;
  s.input_row = 0;
  s.spectrum = {{0.01, 6}, {10, 6}};
  s.depths = {0, 5, 12, 20, 25};
  return s;
}

TEST(Analyse, UniformLayerMatchesClosedFormsForOneToThreeModes) {
  const v::Site site = uniformsite();
  const double tg = 0.4, h = 20;
  for (int nmode : {1, 2, 3}) {
    SCOPED_TRACE("nmode " + std::to_string(nmode));
    const v::Result r = v::analyse(site, nmode);
    ASSERT_EQ(r.nmode, nmode);
    ASSERT_EQ(r.frequency.size(), static_cast<std::size_t>(nmode));
    ASSERT_EQ(r.depth, (std::vector<double>{0, 5, 12, 20}));  // 25 lies in the base
    ASSERT_EQ(r.phi.size(), r.depth.size() * nmode);
    ASSERT_EQ(r.amax.size(), r.depth.size());
    for (int k = 0; k < nmode; ++k) {
      SCOPED_TRACE("mode " + std::to_string(k + 1));
      const double n = 2.0 * k + 1;
      EXPECT_NEAR(r.frequency[k], n / tg, 1e-12 * n / tg);
      EXPECT_EQ(r.period[k], 1 / r.frequency[k]);
      EXPECT_NEAR(r.damping[k], 0.05, 1e-15);
      EXPECT_NEAR(r.cd[k], 1.0, 1e-15);
      EXPECT_NEAR(r.beta[k], (k % 2 ? -4 : 4) / (n * pi), 1e-12);
      EXPECT_NEAR(r.rme[k], 8 / (n * n * pi * pi), 1e-12);
      EXPECT_EQ(r.absh[k], 1.0);
      EXPECT_EQ(r.s_ag[k], 6.0);
      const double w = 2 * pi * r.frequency[k];
      EXPECT_NEAR(r.s_db[k], 6.0 * r.cd[k] / (w * w), 1e-12 * r.s_db[k]);
      for (std::size_t j = 0; j < r.depth.size(); ++j) {
        const double kz = n * pi / (2 * h), z = r.depth[j];
        EXPECT_NEAR(r.phi[j * nmode + k], std::cos(kz * z), 1e-12) << "z " << z;
        EXPECT_NEAR(r.dphi[j * nmode + k], -kz * std::sin(kz * z), 1e-12) << "z " << z;
        EXPECT_NEAR(r.gdphi[j * nmode + k], r.dphi[j * nmode + k] * 1.8 * 200 * 200, 1e-6) << "z " << z;
      }
    }
    // Peak surface acceleration: the square root of the sum of squares of
    // S_AG cD beta phi(0) over the modes.
    double sum = 0;
    for (int k = 0; k < nmode; ++k) sum += std::pow(6.0 * 4 / ((2 * k + 1) * pi), 2);
    EXPECT_NEAR(r.amax[0], std::sqrt(sum), 1e-10);
    EXPECT_EQ(r.strain[0], 0.0);
    EXPECT_NEAR(r.amax[3], 0.0, 1e-9);  // no motion at the top of the base relative to it
  }
  // More modes leave the first ones as they were.
  const v::Result one = v::analyse(site, 1), three = v::analyse(site, 3);
  EXPECT_EQ(one.frequency[0], three.frequency[0]);
  EXPECT_EQ(one.beta[0], three.beta[0]);
  EXPECT_THROW(v::analyse(site, 0), v::UsageError);
}

// The program's printed values, read back field by field.
std::vector<std::vector<std::string>> csvrows(const std::string& bytes) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream in(bytes);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t comma; (comma = line.find(',', start)) != std::string::npos; start = comma + 1)
      fields.push_back(line.substr(start, comma - start));
    rows.push_back(fields);
  }
  return rows;
}

TEST(Analyse, EqualsTheProgramsPrintedResultsOnEveryExampleSite) {
  for (const char* name : {"uniform", "layered", "outcrop"}) {
    SCOPED_TRACE(name);
    const Texts t = example(name);
    const v::Result r = v::analyse(v::parse_site(t.layer, t.sag, t.depth));
    const auto mode = csvrows(readfile(sourcepath(std::string("examples/") + name + "/mode.csv")));
    const auto response = csvrows(readfile(sourcepath(std::string("examples/") + name + "/response.csv")));
    const std::vector<double>* modal[] = {&r.frequency, &r.period, &r.damping, &r.cd, &r.beta,
                                          &r.rme,       &r.absh,   &r.s_ag,    &r.s_db};
    for (int row = 0; row < 9; ++row) {
      ASSERT_EQ(mode[row + 1].size(), 2u);
      EXPECT_EQ(mode[row + 1][0], v::labels::modal[row + 1]);
      EXPECT_EQ(v::detail::sci13_6((*modal[row])[0]), mode[row + 1][1]) << v::labels::modal[row + 1];
    }
    const std::size_t n = r.depth.size();
    ASSERT_EQ(mode.size(), 12 + 2 * n);
    for (std::size_t j = 0; j < n; ++j) {
      const auto& p = mode[11 + j];
      const auto& d = mode[12 + n + j];
      EXPECT_EQ(v::detail::sci13_7(r.depth[j]), p[0]);
      EXPECT_EQ(v::detail::sci13_6(r.phi[j]), p[1]) << "phi at " << r.depth[j];
      EXPECT_EQ(v::detail::sci13_6(r.dphi[j]), d[1]) << "dphi at " << r.depth[j];
    }
    ASSERT_EQ(response.size(), n + 1);
    for (std::size_t j = 0; j < n; ++j) {
      const double values[6] = {r.depth[j], r.amax[j], r.vmax[j], r.dmax[j], r.strain[j], r.stress[j]};
      for (int c = 0; c < 6; ++c) EXPECT_EQ(v::detail::sci13_6(values[c]), response[j + 1][c]) << "row " << j << " column " << c;
    }
  }
}

TEST(Analyse, TransferAmplitudeAtTheNaturalFrequencyIsAbsH) {
  Texts t = example("layered");
  v::Site site = v::parse_site(t.layer, t.sag, t.depth);
  for (int q = 0; q <= static_cast<int>(site.layers.size()); ++q) {
    SCOPED_TRACE("input row " + std::to_string(q));
    site.input_row = q;
    const v::Result r = v::analyse(site, 3);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(v::transfer_amplitude(site, q, r.frequency[k]), r.absh[k]) << "mode " << k + 1;
  }
  EXPECT_THROW(v::transfer_amplitude(site, static_cast<int>(site.layers.size()) + 1, 1.0), v::UsageError);
  EXPECT_THROW(v::transfer_amplitude(site, -1, 1.0), v::UsageError);
}

// A failed check on numbers is the program's message, and no frequency found
// likewise.
TEST(Analyse, FailedChecksThrowWithTheConsoleMessage) {
  struct Case {
    const char* why;
    void (*change)(v::Site&);
    std::string console;
    v::Check check;
    std::string message;  // the English line: file, row, value and what is allowed
  };
  const Case cases[] = {
      {"first top depth not 0", [](v::Site& s) { s.layers[0].top = 1; }, std::string(v::detail::text::topdepth) + "\r\n",
       v::Check::top_depth, "layer.csv, line 1: the first top depth is 1; it must be 0 (the ground surface)"},
      {"input row beyond the base", [](v::Site& s) { s.input_row = 3; },
       v::detail::itemline({v::detail::text::inputlayerbad}) + v::detail::itemline({v::detail::text::inputlayereq, 3}), v::Check::input_row,
       "S_AG.csv, line 1: input layer 3 is outside 0 to 2 (0: the top of the base; q: the outcrop of row q of "
       "layer.csv)"},
      {"periods of points 2 and 3 not increasing", [](v::Site& s) { s.spectrum = {{0.01, 6}, {0.4, 6}, {0.4, 6}}; },
       v::detail::itemline({v::detail::text::periodorder}).substr(1) +
           v::detail::itemline({std::int32_t{2}, v::detail::text::comma, std::int32_t{3}, v::detail::text::pointno}),
       v::Check::period_order, "S_AG.csv, line 4: period 0.4 does not exceed 0.4 on line 3; the periods must increase"},
      {"no spectrum", [](v::Site& s) { s.spectrum.clear(); }, std::string(v::detail::text::nospectrum) + "\r\n",
       v::Check::no_spectrum,
       "S_AG.csv: no spectrum rows after the first line; one at least (period, acceleration) is needed"},
      {"base row only", [](v::Site& s) { s.layers = {{0, 2.0, 400, 1, 0.02}}; },
       std::string(v::detail::text::nofrequency) + "\r\n", v::Check::no_frequency,
       "layer.csv: no natural frequency found; the column needs a layer above the base and finite, positive "
       "densities and design velocities"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    v::Site site = uniformsite();
    c.change(site);
    try {
      v::analyse(site);
      ADD_FAILURE() << "no exception";
    } catch (const v::CheckFailed& e) {
      EXPECT_EQ(e.status, v::exit_check);
      EXPECT_EQ(e.console, c.console);
      EXPECT_EQ(std::string(e.what()), e.text);
      EXPECT_EQ(e.text.find('\r'), std::string::npos);
      EXPECT_NE(e.text.find("\xe3"), std::string::npos) << "UTF-8 text expected: " << e.text;
      EXPECT_EQ(e.failure.check, c.check);
      EXPECT_EQ(e.message, c.message);
      EXPECT_EQ(v::check_console(e.failure), e.console);
      EXPECT_EQ(v::check_message(e.failure), e.message);
    }
  }
}

// Structs handed to the formatters that no analysis gives are refused, never
// read beyond their arrays.
TEST(Formatters, InconsistentResultsThrowUsageError) {
  v::RvtResult r;
  r.z = {0, 1};
  r.aabs = {1};
  EXPECT_THROW(v::format_rvt_csv(r), v::UsageError);
  r.period = {0.1};
  EXPECT_THROW(v::format_rvt_spectra_csv(r), v::UsageError);

  v::EqlResult e;
  e.passes.resize(1);
  e.passes[0].layers.push_back({.row = 3});  // the pass's site has no rows
  EXPECT_THROW(v::eql_table(e), v::UsageError);
  EXPECT_THROW(v::eql_console(e, {}), v::UsageError);  // no natural period in its result
  try {
    v::eql_table(e);
  } catch (const v::Error& x) {
    EXPECT_EQ(x.status, v::exit_runtime);
  }
}

// ---------------------------------------------------------------------------
// parse_site and read_site

TEST(ParseSite, ReadsTheFilesAsTheProgramDoes) {
  const v::Site s = v::parse_site("0,1.8,200,1.1,0.05,clay\r\n20,2.0,400,1,0.02\r\n", "2,1\r\n0.1,6\r\n1.0,3\r\n",
                                  "0\r\n-1\r\n5\r\n");
  ASSERT_EQ(s.layers.size(), 2u);
  EXPECT_EQ(s.layers[0].coefficient, 1.1);
  EXPECT_EQ(s.layers[1].velocity, 400);
  EXPECT_EQ(s.scale, 2);
  EXPECT_EQ(s.input_row, 1);
  ASSERT_EQ(s.spectrum.size(), 2u);
  EXPECT_EQ(s.spectrum[1].acceleration, 3);  // as given, not scaled
  EXPECT_EQ(s.depths, (std::vector<double>{0, -1, 5}));  // as listed: the analysis drops those outside
}

TEST(ParseSite, MalformedTextAndFailedChecksThrowTheirErrors) {
  struct Case {
    const char* why;
    Texts texts;
    int status;
    std::string message;  // InputError: what(); CheckFailed: the UTF-8 text
  };
  const Case cases[] = {
      {"titles on the layer table", {"z,rho\r\n" + goodlayer, goodsag, gooddepth}, 2,
       "layer.csv, line 1: bad real number in value 1 (\"z\"); likely cause: a header row of column titles (the files "
       "have none: delete the first line)"},
      {"a real for the input row", {goodlayer, "1,1.0\r\n0.1,6\r\n", gooddepth}, 2,
       "S_AG.csv, line 1: bad integer in value 2 (\"1.0\")"},
      {"titles on the depth list", {goodlayer, goodsag, "0\r\nz\r\n"}, 2,
       "depth.csv, line 2: bad real number in value 1 (\"z\")"},
      {"first top depth not 0", {"1,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n", goodsag, gooddepth}, 3,
       "エラー：1層目の上面深度が0になっていません\n"},
      {"periods not increasing", {goodlayer, "1,0\r\n0.5,6\r\n0.1,6\r\n", gooddepth}, 3,
       "エラー：固有周期が短周期側から順に入力されていません\n"
       "           1 ,           2 点目\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      v::parse_site(c.texts.layer, c.texts.sag, c.texts.depth);
      ADD_FAILURE() << "no exception";
    } catch (const v::CheckFailed& e) {
      EXPECT_EQ(c.status, 3);
      EXPECT_EQ(e.status, v::exit_check);
      EXPECT_EQ(e.text, c.message);
    } catch (const v::InputError& e) {
      EXPECT_EQ(c.status, 2);
      EXPECT_EQ(e.status, v::exit_runtime);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(ReadSite, ReadsAFolderAndCreatesNothing) {
  const Texts t = example("layered");
  const v::Site a = v::read_site(sourcepath("examples/layered").string());
  const v::Site b = v::parse_site(t.layer, t.sag, t.depth);
  EXPECT_EQ(v::analyse(a).frequency, v::analyse(b).frequency);
  EXPECT_EQ(a.depths, b.depths);

  TempDir site;
  writefile(site.path / v::files::layer, goodlayer);
  writefile(site.path / v::files::spectrum, goodsag);
  try {
    v::read_site(site.path.string());
    ADD_FAILURE() << "no exception";
  } catch (const v::InputError& e) {
    EXPECT_EQ(e.status, v::exit_runtime);
    EXPECT_NE(std::string(e.what()).find("depth.csv"), std::string::npos) << e.what();
  }
  EXPECT_FALSE(fs::exists(site.path / v::files::depth));
}

// ---------------------------------------------------------------------------
// The two writers

// A state holding what the mode writer prints: nmode modes, two depths.
v::detail::AnalysisState modestate(std::int32_t nmode) {
  v::detail::AnalysisState s;
  s.nmode = nmode;
  v::detail::create(s.fn, 0, nmode, "fn");
  for (auto* a : {&s.hm, &s.cd, &s.beta, &s.rme, &s.absh, &s.s_ag, &s.s_db}) v::detail::create(*a, 1, nmode, "x");
  for (std::int32_t k = 1; k <= nmode; ++k) {
    s.fn(k) = 2.5 * (2 * k - 1);
    s.hm(k) = 0.05;
    s.cd(k) = 1;
    s.beta(k) = k % 2 ? 1.25 : -0.5;
    s.rme(k) = 0.125 * k;
    s.absh(k) = 1;
    s.s_ag(k) = 6;
    s.s_db(k) = 0.25 / k;
  }
  s.ndepth = 2;
  v::detail::create(s.zo, 1, 2, "zo");
  s.zo(1) = 0;
  s.zo(2) = 5;
  for (auto* m : {&s.phi, &s.dphi}) v::detail::create(*m, 2, nmode, "phi");
  for (std::int32_t k = 1; k <= nmode; ++k) {
    s.phi(1, k) = 1;
    s.phi(2, k) = -0.5 * k;
    s.dphi(2, k) = 0.125;
  }
  return s;
}

std::string written(const v::detail::AnalysisState& s) {
  std::string out;
  bool complete = false;
  v::detail::writemode(s, v::detail::memoryresult(v::files::mode, &out, &complete));
  EXPECT_TRUE(complete);
  return out;
}

TEST(ModeWriter, WritesOneColumnPerModeWithNumberedHeaders) {
  struct Case {
    std::int32_t nmode;
    std::string want;
  };
  const Case cases[] = {
      {1,
       "mode,  1,\r\nfs, 0.250000E+01,\r\nTs, 0.400000E+00,\r\nh, 0.500000E-01,\r\ncD, 0.100000E+01,\r\n"
       "beta, 0.125000E+01,\r\nrMe, 0.125000E+00,\r\nabsH, 0.100000E+01,\r\nS_AG, 0.600000E+01,\r\n"
       "S_DB, 0.250000E+00,\r\n"
       "zo,phi(  1),\r\n0.0000000E+00, 0.100000E+01,\r\n0.5000000E+01,-0.500000E+00,\r\n"
       "zo,dphi(  1),\r\n0.0000000E+00, 0.000000E+00,\r\n0.5000000E+01, 0.125000E+00,\r\n"},
      {2,
       "mode,  1,  2,\r\nfs, 0.250000E+01, 0.750000E+01,\r\nTs, 0.400000E+00, 0.133333E+00,\r\n"
       "h, 0.500000E-01, 0.500000E-01,\r\ncD, 0.100000E+01, 0.100000E+01,\r\n"
       "beta, 0.125000E+01,-0.500000E+00,\r\nrMe, 0.125000E+00, 0.250000E+00,\r\n"
       "absH, 0.100000E+01, 0.100000E+01,\r\nS_AG, 0.600000E+01, 0.600000E+01,\r\n"
       "S_DB, 0.250000E+00, 0.125000E+00,\r\n"
       "zo,phi(  1),phi(  2),\r\n0.0000000E+00, 0.100000E+01, 0.100000E+01,\r\n"
       "0.5000000E+01,-0.500000E+00,-0.100000E+01,\r\n"
       "zo,dphi(  1),dphi(  2),\r\n0.0000000E+00, 0.000000E+00, 0.000000E+00,\r\n"
       "0.5000000E+01, 0.125000E+00, 0.125000E+00,\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("nmode " + std::to_string(c.nmode));
    EXPECT_EQ(written(modestate(c.nmode)), c.want);
  }
  // Three modes: the headers and the width of every row.
  const std::string three = written(modestate(3));
  EXPECT_EQ(three.substr(0, three.find('\n') + 1), "mode,  1,  2,  3,\r\n");
  EXPECT_NE(three.find("\r\nzo,phi(  1),phi(  2),phi(  3),\r\n"), std::string::npos);
  EXPECT_NE(three.find("\r\nzo,dphi(  1),dphi(  2),dphi(  3),\r\n"), std::string::npos);
  const auto rows = csvrows(three);
  ASSERT_EQ(rows.size(), 16u);
  for (const auto& row : rows) EXPECT_EQ(row.size(), 4u) << row[0];
}

TEST(ResponseWriter, HeaderThenOneRowOfSixFieldsPerPoint) {
  std::string out;
  bool complete = false;
  {
    v::detail::ResultFile f = v::detail::memoryresult(v::files::response, &out, &complete);
    v::detail::beginresponse(f);
    v::detail::responserow(f, {0, 7.5, 0.5, 0.03125, 0, 0});
    v::detail::responserow(f, {5, -1e-300, 1e100, 0.1, 1e-3, 67.0});
    v::detail::endresponse(f);
  }
  EXPECT_TRUE(complete);
  EXPECT_EQ(out,
            "z,Amax,Vmax,Dmax,gmamax,taumax\r\n"
            " 0.000000E+00, 0.750000E+01, 0.500000E+00, 0.312500E-01, 0.000000E+00, 0.000000E+00,\r\n"
            " 0.500000E+01,-0.100000-299, 0.100000+101, 0.100000E+00, 0.100000E-02, 0.670000E+02,\r\n");
  EXPECT_EQ(out.substr(0, out.find('\r')), v::labels::response_header);
  for (std::size_t row = 1; row < 3; ++row) EXPECT_EQ(csvrows(out)[row].size(), std::size_t(v::labels::response_columns));

  // A run stopped before the end leaves the file incomplete.
  std::string part;
  bool done = false;
  {
    v::detail::ResultFile f = v::detail::memoryresult(v::files::response, &part, &done);
    v::detail::beginresponse(f);
  }
  EXPECT_FALSE(done);
}

}  // namespace
