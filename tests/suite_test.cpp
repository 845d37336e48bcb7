// Suites of records: suite.csv read, each record's files those of its own
// run, the statistics what a reader of those files recomputes, the site's
// spectrum the target times the mean ratio (held at a floor), the fitted
// suite within its reported misfit, and vantorik-suite run on the example.
#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "output/fields.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

using namespace testutil;
using namespace vantorik;
namespace fs = std::filesystem;

namespace {

const fs::path example = sourcepath("examples/suite/site");

// The example's inputs and records in a scratch folder.
void copyinputs(const fs::path& to, bool records = true) {
  for (const fs::directory_entry& e : fs::directory_iterator(example)) {
    const std::string name = e.path().filename().string();
    const bool input = name == "layer.csv" || name == "S_AG.csv" || name == "depth.csv" || name == "curves.csv" ||
                       name == "suite.csv" || name == "floor.csv";
    if (input || (records && e.path().extension() == ".AT2")) fs::copy_file(e.path(), to / name);
  }
}

// The rows of a result file's text split into their fields.
std::vector<std::vector<std::string>> rows(const std::string& text) {
  std::vector<std::vector<std::string>> out;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> f;
    std::istringstream l(line);
    std::string x;
    while (std::getline(l, x, ',')) f.push_back(x);
    out.push_back(f);
  }
  return out;
}

std::string field(double x) { return detail::sci13_6(x); }

// mean, median, sigma_ln recomputed here, from their definitions.
std::vector<double> statistics(std::vector<double> v) {
  double m = 0, lm = 0;
  for (double x : v) m += x, lm += std::log(x);
  m /= double(v.size());
  lm /= double(v.size());
  double s = 0;
  for (double x : v) s += (std::log(x) - lm) * (std::log(x) - lm);
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  const double median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return {m, median, v.front() == v.back() ? 0 : std::sqrt(s / double(n - 1))};
}

}  // namespace

TEST(SuiteFile, RowsAndTheirFaults) {
  const std::vector<SuiteEntry> ok = parse_suite("\xEF\xBB\xBF# records\r\nA.AT2, target\r\n\r\nsub/B.txt; 1.5\r\n");
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(ok[0].file, "A.AT2");  // the byte-order mark no part of a name
  EXPECT_FALSE(ok[0].factor);
  EXPECT_EQ(ok[1].file, "sub/B.txt");
  EXPECT_EQ(ok[1].factor.value_or(0), 1.5);
  EXPECT_EQ(ok[1].line, 4);
  EXPECT_EQ(suite_record_folder("sub/B.txt"), "records/B");
  struct Case {
    std::string_view text;
    const char* message;
    const char* why;
  };
  const Case cases[] = {
      {"", "suite.csv: no record; expected rows of a record's file and a factor or \"target\"", "nothing to run"},
      {"A.AT2\n", "suite.csv, line 1: the record A.AT2 needs a factor or \"target\" after it", "no factor"},
      {"A.AT2, 0\n", "suite.csv, line 1: not a factor above 0 in value 2 (\"0\"); expected a number above 0, or \"target\" to fit the record to the target", "a factor of zero"},
      {"A.AT2, x\n", "suite.csv, line 1: not a factor above 0 in value 2 (\"x\"); expected a number above 0, or \"target\" to fit the record to the target", "a word other than target"},
      {"A.AT2, 1, 2\n", "suite.csv, line 1: more than two values (\"A.AT2, 1, 2\"); expected a file and a factor or \"target\"", "a third value"},
      {"A.AT2, 1\nx/A.txt, 2\n", "suite.csv, line 2: the record x/A.txt would share the folder records/A with an earlier one; give each record a file name of its own", "two records, one folder"},
      {", 1\n", "suite.csv, line 1: a row needs a record's file first", "a factor without its file"},
      {"x/..., 1\n",
       "suite.csv, line 1: the record x/... leaves no name for its results' folder; give it a file name that does not "
       "end in '/' and is more than dots before its extension",
       "a name of dots: its results would go to the suite's own folder"},
      {"rec/, 1\n",
       "suite.csv, line 1: the record rec/ leaves no name for its results' folder; give it a file name that does not "
       "end in '/' and is more than dots before its extension",
       "a folder's path: its results would go to records/ itself"},
      {"\xEF\xBB\xBF# records\nA.AT2\n", "suite.csv, line 2: the record A.AT2 needs a factor or \"target\" after it",
       "an editor's byte-order mark: the comment behind it still a comment"},
      {std::string_view("A.AT2, 1, \0\x1b\n", 13),
       "suite.csv, line 1: more than two values (\"A.AT2, 1, \\x00\\x1B\"); expected a file and a factor or \"target\"",
       "a NUL and an escape byte shown, not sent to the terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_suite(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(e.status, exit_runtime);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

TEST(SuiteFloor, RowsAndTheirFaults) {
  const std::vector<SpectrumPoint> ok = parse_floor("\xEF\xBB\xBF# T, S\r\n0.1, 5.6\r\n\r\n1.0;3.36\r\n", "f.csv");
  ASSERT_EQ(ok.size(), 2u);
  EXPECT_EQ(ok[1].period, 1.0);
  EXPECT_EQ(ok[1].acceleration, 3.36);
  struct Case {
    std::string_view text;
    const char* message;
    const char* why;
  };
  const Case cases[] = {
      {"", "f.csv: no row; expected rows of a period and an acceleration", "no floor"},
      {"0.1, 2\n0.1, 3\n", "f.csv, line 2: the period 0.1 does not exceed the 0.1 before it", "a period twice"},
      {"0.1, 0\n", "f.csv, line 1: not a period and an acceleration above 0 (\"0.1, 0\"); expected numbers above 0", "a zero"},
      {"0.1, 1e309\n", "f.csv, line 1: not a period and an acceleration above 0 (\"0.1, 1e309\"); expected numbers above 0",
       "beyond the doubles"},
      {std::string_view("0.1, 2\0\n", 8), "f.csv, line 1: not a period and an acceleration (\"0.1, 2\\x00\")",
       "a NUL shown, not sent to the terminal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_floor(c.text, "f.csv");
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(e.status, exit_runtime);
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
}

// suite_records.csv as the suite writes it reads back to the same records;
// a row the suite cannot have written is refused, not taken for another.
TEST(SuiteResultFiles, RecordsReadBackAndTheirFaults) {
  const std::string spectra = std::string(labels::suite_spectra_header) + "\r\n";
  const std::string profile = std::string(labels::suite_profile_header) + "\r\n";
  const std::string header = std::string(labels::suite_records_header) + "\r\n";
  SuiteResult r;
  r.records.resize(2);
  r.records[0].folder = "records/A", r.records[0].entry.file = "A.AT2", r.records[0].factor = 0.1;
  r.records[0].scale = 0.1 * 9.80665, r.records[0].misfit = 0.25;
  r.records[1].folder = "records/B", r.records[1].entry.file = "x/B.txt", r.records[1].entry.factor = 2;
  r.records[1].factor = r.records[1].scale = 2, r.records[1].misfit = 1e300, r.records[1].status = 4;
  const std::string written = format_suite_records_csv(r);
  const SuiteResult back = parse_suite_results(spectra, profile, written);
  ASSERT_EQ(back.records.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const SuiteRecord &a = r.records[i], &b = back.records[i];
    EXPECT_EQ(b.folder, a.folder);
    EXPECT_EQ(b.entry.file, a.entry.file);
    EXPECT_EQ(b.entry.factor.has_value(), a.entry.factor.has_value());
    EXPECT_EQ(b.factor, a.factor);
    EXPECT_EQ(b.scale, a.scale);
    EXPECT_EQ(b.misfit, a.misfit) << "a misfit of any size written whole";
    EXPECT_EQ(b.status, a.status);
  }
  struct Case {
    std::string_view row;
    const char* why;
  };
  const Case cases[] = {
      {"A,A.AT2,yes,1,1,0.1,1e300", "a status beyond an int"},
      {"A,A.AT2,yes,1,1,0.1,2.5", "a status that is not a whole number"},
      {"A,A.AT2,maybe,1,1,0.1,0", "to target neither yes nor no"},
      {"A,A.AT2,yes,1,1,0.1", "a value missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    try {
      parse_suite_results(spectra, profile, header + std::string(c.row) + "\r\n");
      ADD_FAILURE() << "accepted";
    } catch (const InputError& e) {
      EXPECT_EQ(e.status, exit_runtime);
      EXPECT_EQ(std::string(e.what()), "suite_records.csv, line 2: not a record's row (\"" + std::string(c.row) +
                                           "\"); expected \"" + labels::suite_records_header + "\"");
    }
  }
}

TEST(SuiteStatistics, MeanMedianAndLogDeviation) {
  struct Case {
    std::vector<double> values;
    double mean, median, sigma;
    const char* why;
  };
  const double s2 = std::sqrt(2 * std::log(2.0) * std::log(2.0));  // ln of 1, 2, 4 about ln 2
  const Case cases[] = {
      {{2}, 2, 2, 0, "one value: no spread"},
      {{1, 4, 2}, 7.0 / 3, 2, s2 / std::sqrt(2.0), "odd count: the middle value"},
      {{4, 1}, 2.5, 2.5, std::sqrt(2.0) * std::log(2.0), "even count: the mean of the middle two"},
      {{0, 0, 0}, 0, 0, 0, "equal zeros (the strain at the surface): no spread, not NaN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const SampleStatistics s = sample_statistics(c.values);
    EXPECT_DOUBLE_EQ(s.mean, c.mean);
    EXPECT_DOUBLE_EQ(s.median, c.median);
    EXPECT_NEAR(s.sigma_ln, c.sigma, 1e-15);
  }
  EXPECT_TRUE(std::isnan(sample_statistics({0, 1}).sigma_ln));  // a zero among others has no logarithm
}

// The example, run again by the program: its files as committed; each
// record's files those of vantorik-eql on that record alone; the statistics
// those a reader recomputes from the records' files, to the printed digits;
// the site's spectrum the target times the mean ratio, held at the floor;
// the suite within its reported misfit of the target over the range.
TEST(SuiteProgram, ExampleRecordsStatisticsAndMisfit) {
  TempDir dir;
  copyinputs(dir.path);
  const testutil::Result r = runtool("vantorik-suite", dir.path, " --iterate --floor floor.csv --threads 3");
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> made;
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dir.path))
    if (e.is_regular_file() && e.path().extension() == ".csv")
      made.push_back(fs::relative(e.path(), dir.path).string());
  std::sort(made.begin(), made.end());
  ASSERT_EQ(made.size(), 6u + 3 + 7 * 8 + 6);  // inputs, the suite's three, each record's eight, rvt's six
  for (const std::string& name : made) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(fs::exists(example / name));
    EXPECT_TRUE(readfile(dir.path / name) == readfile(example / name));
  }

  const auto records = rows(readfile(dir.path / files::suite_records));
  ASSERT_EQ(records.size(), 7u);
  std::vector<TsSpectraTable> spectra;
  std::vector<TsTable> peaks;
  for (const auto& rec : records) {
    SCOPED_TRACE(rec[0]);
    TempDir own;
    copyinputs(own.path, false);
    fs::copy_file(dir.path / rec[1], own.path / rec[1]);
    const testutil::Result single =
        runtool("vantorik-eql", own.path, " --method timeseries --motion " + rec[1] + " --scale " + rec[4]);
    ASSERT_EQ(single.status, 0) << single.err;
    const fs::path folder = dir.path / "records" / rec[0];
    for (const char* name : {files::layer_eq, files::eql, files::mode, files::response, files::ts,
                             files::ts_spectra, files::ts_transfer, files::ts_surface})
      EXPECT_TRUE(readfile(folder / name) == readfile(own.path / name)) << name;
    spectra.push_back(parse_ts_spectra_csv(readfile(folder / files::ts_spectra)));
    peaks.push_back(parse_ts_csv(readfile(folder / files::ts)));
  }

  // The reported misfit of the suite: its mean input at every period of the range within it.
  const std::string marker = "within a log misfit of ";
  const std::size_t at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.out;
  const double misfit = std::stod(r.out.substr(at + marker.size()));
  const std::string range = "checked from ";
  const std::size_t rat = r.out.find(range);
  ASSERT_NE(rat, std::string::npos);
  double low = 0, high = 0;
  ASSERT_EQ(std::sscanf(r.out.c_str() + rat + range.size(), "%lf to %lf", &low, &high), 2);

  const auto table = rows(readfile(dir.path / files::suite_spectra));
  ASSERT_EQ(table.size(), spectra[0].period.size());
  int inrange = 0;
  for (std::size_t k = 0; k < table.size(); ++k) {
    SCOPED_TRACE(table[k][0]);
    std::vector<double> surface, ratio;
    double input = 0;
    for (const TsSpectraTable& t : spectra) {
      surface.push_back(t.surface[k]);
      ratio.push_back(t.surface[k] / t.input[k]);
      input += t.input[k];
    }
    input /= double(spectra.size());
    const std::vector<double> s = statistics(surface), q = statistics(ratio);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(table[k][4 + i], field(s[i])) << "surface statistic " << i;
      EXPECT_EQ(table[k][7 + i], field(q[i])) << "ratio statistic " << i;
    }
    EXPECT_EQ(table[k][10], field(input));
    const double target = std::stod(table[k][1]), floor = std::stod(table[k][2]), site = std::stod(table[k][3]);
    EXPECT_EQ(table[k][1], field(spectra[0].design[k]));
    // The target times the mean ratio, held at the floor (three fields of
    // six digits).
    EXPECT_NEAR(site / std::max(target * std::stod(table[k][7]), floor), 1, 1.5e-5);
    EXPECT_GT(floor, 0);
    const double period = spectra[0].period[k];
    // The range as the console prints it, to its three decimals.
    if (period > low * 1.01 && period < high * 0.99) {
      EXPECT_EQ(table[k][11], field(1));
    }
    if (period < low * 0.99 || period > high * 1.01) {
      EXPECT_EQ(table[k][11], field(0));
    }
    if (std::stod(table[k][11]) == 1) {
      ++inrange;
      EXPECT_LE(std::fabs(std::log(input / target)), misfit + 1e-4);
    }
  }
  EXPECT_GT(inrange, 10);

  const auto profile = rows(readfile(dir.path / files::suite_profile));
  ASSERT_EQ(profile.size(), peaks[0].z.size());
  for (std::size_t k = 0; k < profile.size(); ++k) {
    std::vector<double> a, g, tau;
    for (const TsTable& t : peaks) a.push_back(t.aabs[k]), g.push_back(t.strain[k]), tau.push_back(t.stress[k]);
    const std::vector<std::vector<double>> each = {statistics(a), statistics(g), statistics(tau)};
    for (int j = 0; j < 3; ++j)
      for (int i = 0; i < 3; ++i) {
        if (k == 0 && j > 0 && i == 2) continue;  // zero strain and stress at the surface: no logarithm
        EXPECT_EQ(profile[k][1 + 3 * j + i], field(each[j][i])) << "depth " << k << " quantity " << j;
      }
  }

  // Each record's misfit, recomputed from its own spectra over the range.
  for (std::size_t i = 0; i < records.size(); ++i) {
    double ss = 0;
    int n = 0;
    for (std::size_t k = 0; k < spectra[i].period.size(); ++k)
      if (std::stod(table[k][11]) == 1) {
        ss += std::pow(std::log(spectra[i].input[k] / spectra[i].design[k]), 2);
        ++n;
      }
    EXPECT_NEAR(std::stod(records[i][5]), std::sqrt(ss / n), 2e-6) << records[i][0];
  }
}

// The linear method: each record's files those of vantorik-timeseries, a
// given factor applied as given, the same files on one thread as on four,
// and a floor that holds the site's spectrum where it governs, said so.
TEST(SuiteLibrary, LinearRecordsThreadsAndFloor) {
  TempDir dir;
  copyinputs(dir.path);
  writefile(dir.path / "suite.csv", "NIS090.AT2, 0.5\r\nLV3090.AT2, target\r\nVAS090.AT2, target\r\n");
  SuiteOptions one;
  one.threads = 1;
  one.rvt = false;
  SuiteOptions four = one;
  four.threads = 4;
  four.floor = {{0.01, 2.0}, {10, 2.0}};
  const SuiteOutcome a = suite_folder(dir.path.string(), one), b = suite_folder(dir.path.string(), four);
  ASSERT_EQ(a.status, 0) << a.diagnostic;
  ASSERT_EQ(b.status, 0) << b.diagnostic;
  ASSERT_TRUE(a.result && b.result);
  EXPECT_EQ(a.result->records[0].factor, 0.5);
  EXPECT_EQ(a.result->records[0].scale, 0.5 * 9.80665);
  std::map<std::string, std::string> fa(a.files.begin(), a.files.end()), fb(b.files.begin(), b.files.end());
  ASSERT_EQ(fa.size(), 3u * 4 + 3);
  for (const auto& [name, bytes] : fa)
    if (name != files::suite_spectra) {  // the floor changes the spectra alone
      EXPECT_TRUE(bytes == fb[name]) << name;
    }
  for (const SuiteRecord& x : a.result->records) {
    MotionOptions m;
    m.scale = x.scale;
    const TimeseriesOutcome own =
        timeseries_folder(dir.path.string(), (dir.path / x.entry.file).string(), m, TimeseriesOptions{});
    EXPECT_TRUE(fa[x.folder + "/" + files::ts] == own.ts_csv.value());
    EXPECT_TRUE(fa[x.folder + "/" + files::ts_spectra] == own.ts_spectra_csv.value());
    EXPECT_TRUE(fa[x.folder + "/" + files::ts_transfer] == own.ts_transfer_csv.value());
    EXPECT_TRUE(fa[x.folder + "/" + files::ts_surface] == own.ts_surface_csv.value());
  }
  const SuiteResult& held = *b.result;
  bool governs = false;
  for (std::size_t k = 0; k < held.period.size(); ++k) {
    const double free = held.target[k] * held.ratio_mean[k];
    EXPECT_DOUBLE_EQ(held.site[k], std::max(free, 2.0));
    EXPECT_DOUBLE_EQ(a.result->site[k], free);
    governs = governs || free < 2.0;
  }
  EXPECT_TRUE(governs);
  EXPECT_NE(b.diagnostic.find("warning: the floor spectrum governs the site's spectrum at "), std::string::npos)
      << b.diagnostic;
  EXPECT_EQ(a.diagnostic.find("floor"), std::string::npos);
}

// The suite's mean below 90 % of the target is said, with where.
TEST(SuiteLibrary, WarnsWhereTheMeanFallsBelowNinetyPercent) {
  TempDir dir;
  copyinputs(dir.path);
  writefile(dir.path / "suite.csv", "NIS090.AT2, 0.1\r\n");
  SuiteOptions o;
  o.rvt = false;
  const SuiteOutcome out = suite_folder(dir.path.string(), o);
  ASSERT_EQ(out.status, 0) << out.diagnostic;
  EXPECT_NE(out.diagnostic.find("warning: the suite's mean input spectrum is below 90 % of the target at "),
            std::string::npos)
      << out.diagnostic;
}

// A record that cannot be read stops the suite with its words and writes nothing.
TEST(SuiteProgram, AMissingRecordWritesNothing) {
  TempDir dir;
  copyinputs(dir.path, false);
  writefile(dir.path / "suite.csv", "missing.AT2, target\r\n");
  const testutil::Result r = runtool("vantorik-suite", dir.path, " --no-rvt");
  EXPECT_EQ(r.status, exit_runtime);
  EXPECT_NE(r.err.find("vantorik-suite: missing.AT2: cannot open the record"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(dir.path / "records"));
  EXPECT_FALSE(fs::exists(dir.path / files::suite_spectra));
}
