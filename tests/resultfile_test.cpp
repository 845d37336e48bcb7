// Result files: what ends up on disk (only this run's records, each with
// CR LF, in place only once complete), and how every refusal ends the run.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "output/resultfile.h"
#include "core/stop.h"
#include "testutil.h"

using namespace vantorik;

using namespace vantorik::detail;
namespace fs = std::filesystem;

using ResultFileTest = testutil::InTempDir;

namespace {

using testutil::stopmessage;

// Names in the working directory other than the given ones: new files left
// behind.
std::vector<std::string> others(std::initializer_list<const char*> known) {
  std::vector<std::string> left;
  for (const fs::directory_entry& e : fs::directory_iterator("."))
    if (std::find(known.begin(), known.end(), e.path().filename().string()) == known.end())
      left.push_back(e.path().filename().string());
  return left;
}

}  // namespace

TEST_F(ResultFileTest, ReplacesTheEarlierFileOnlyAtCommit) {
  struct Case {
    const char* why;
    bool exists;
    std::string before;
  } cases[] = {
      {"a missing file is created", false, ""},
      {"an empty file", true, ""},
      {"a longer file", true, std::string(5000, 'x') + "\r\n" + std::string(70000, 'y')},
      {"a shorter file", true, "z\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove("mode.csv");
    if (c.exists) testutil::writefile("mode.csv", c.before);
    ResultSet set;
    prepareresults(set, {"mode.csv"});
    ResultFile f = openresult(set, "mode.csv");
    writerow(f, "mode,  1,");
    writerow(f, "");
    writerow(f, "fs, 0.250000E+01,");
    closeresult(f);
    // Complete and synced, but not yet in place.
    EXPECT_EQ(fs::exists("mode.csv"), c.exists);
    if (c.exists) {
      EXPECT_EQ(testutil::readfile("mode.csv"), c.before);
    }
    commitresults(set);
    EXPECT_EQ(testutil::readfile("mode.csv"), "mode,  1,\r\n\r\nfs, 0.250000E+01,\r\n");
    EXPECT_EQ(others({"mode.csv"}), std::vector<std::string>{});
  }
}

TEST_F(ResultFileTest, ManyRecordsArriveWholeAndInOrder) {
  // More than one internal block of records: every one arrives, in order,
  // each with exactly CR LF (never a doubled CR).
  testutil::writefile("response.csv", std::string(300000, 'q'));
  ResultSet set;
  prepareresults(set, {"response.csv"});
  ResultFile f = openresult(set, "response.csv");
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    std::string row = "row " + std::to_string(i) + ", 0.100000E+01,";
    writerow(f, row);
    want += row + "\r\n";
  }
  closeresult(f);
  commitresults(set);
  EXPECT_EQ(testutil::readfile("response.csv"), want);
}

// A run that stops before the commit, however far it got, removes its new
// files and leaves the earlier ones.
TEST_F(ResultFileTest, AStoppedRunLeavesTheEarlierFiles) {
  testutil::writefile("mode.csv", "old mode\r\n");
  testutil::writefile("response.csv", "old response\r\n");
  for (int stage = 0; stage < 3; ++stage) {
    SCOPED_TRACE(stage);
    {
      ResultSet set;
      prepareresults(set, {"mode.csv", "response.csv"});
      if (stage > 0) {
        ResultFile f = openresult(set, "mode.csv");
        writerow(f, "mode,  1,");
        if (stage > 1) closeresult(f);
      }
      EXPECT_EQ(others({"mode.csv", "response.csv"}).size(), 2u);
    }
    EXPECT_EQ(testutil::readfile("mode.csv"), "old mode\r\n");
    EXPECT_EQ(testutil::readfile("response.csv"), "old response\r\n");
    EXPECT_EQ(others({"mode.csv", "response.csv"}), std::vector<std::string>{});
  }
}

// A rename that fails at the last moment (the name became a folder after the
// check) takes back the renames before it: both new or neither.
TEST_F(ResultFileTest, AFailedRenameTakesBackTheOnesBefore) {
  for (bool earliermode : {true, false}) {
    SCOPED_TRACE(earliermode ? "an earlier mode.csv" : "no earlier mode.csv");
    fs::remove_all("mode.csv");
    fs::remove_all("response.csv");
    if (earliermode) testutil::writefile("mode.csv", "old mode\r\n");
    testutil::writefile("response.csv", "old response\r\n");
    {
      ResultSet set;
      prepareresults(set, {"mode.csv", "response.csv"});
      for (const char* name : {"mode.csv", "response.csv"}) {
        ResultFile f = openresult(set, name);
        writerow(f, "new");
        closeresult(f);
      }
      fs::remove("response.csv");
      fs::create_directories("response.csv/inside");
      EXPECT_EQ(stopmessage([&] { commitresults(set); }), "response.csv: Is a directory");
    }
    EXPECT_EQ(fs::exists("mode.csv"), earliermode);
    if (earliermode) {
      EXPECT_EQ(testutil::readfile("mode.csv"), "old mode\r\n");
    }
    EXPECT_EQ(others({"mode.csv", "response.csv"}), std::vector<std::string>{});
  }
}

// Every name is checked before any new file is made: a refusal of the second
// name leaves nothing behind either.
TEST_F(ResultFileTest, RefusedNamesLeaveNothing) {
  fs::create_directory("response.csv");
  ResultSet set;
  EXPECT_EQ(stopmessage([&] { prepareresults(set, {"mode.csv", "response.csv"}); }),
            "Permission denied trying to open file 'response.csv'");
  EXPECT_EQ(others({"response.csv"}), std::vector<std::string>{});

  ResultSet other;
  EXPECT_EQ(stopmessage([&] { prepareresults(other, {"nodir/mode.csv"}); }),
            "nodir/mode.csv: No such file or directory");
}
