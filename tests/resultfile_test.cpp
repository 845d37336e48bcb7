// Result files: what ends up on disk (only this run's records, each with
// CR LF), and how every failure to open or write one ends the run.
#include <filesystem>
#include <string>

#include "output/resultfile.h"
#include "stop.h"
#include "testutil.h"

using namespace vantorik;
namespace fs = std::filesystem;

namespace {

using testutil::stopmessage;


}  // namespace

using ResultFileTest = testutil::InTempDir;

TEST_F(ResultFileTest, HoldsExactlyTheRecordsOfThisRun) {
  struct Case {
    const char* why;
    bool exists;
    std::string before;
  } cases[] = {
      {"a missing file is created", false, ""},
      {"an empty file", true, ""},
      {"a longer file is cut behind the new records", true, std::string(5000, 'x') + "\r\n" + std::string(70000, 'y')},
      {"a shorter file", true, "z\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove("mode.csv");
    if (c.exists) testutil::writefile("mode.csv", c.before);
    ResultFile f = openresult("mode.csv");
    writerow(f, "mode,  1,");
    // The cut comes right behind the first record, before the file is closed.
    EXPECT_EQ(testutil::readfile("mode.csv"), "mode,  1,\r\n");
    writerow(f, "");
    writerow(f, "fs, 0.250000E+01,");
    closeresult(f);
    EXPECT_EQ(testutil::readfile("mode.csv"), "mode,  1,\r\n\r\nfs, 0.250000E+01,\r\n");
  }
}

TEST_F(ResultFileTest, ManyRecordsArriveWholeAndInOrder) {
  // More than one internal block of records: every one arrives, in order,
  // each with exactly CR LF (never a doubled CR).
  testutil::writefile("response.csv", std::string(300000, 'q'));
  ResultFile f = openresult("response.csv");
  std::string want;
  for (int i = 0; i < 20000; ++i) {
    std::string row = "row " + std::to_string(i) + ", 0.100000E+01,";
    writerow(f, row);
    want += row + "\r\n";
  }
  closeresult(f);
  EXPECT_EQ(testutil::readfile("response.csv"), want);
}

TEST_F(ResultFileTest, AFolderOfThatNameIsDenied) {
  fs::create_directory("mode.csv");
  EXPECT_EQ(stopmessage([] { openresult("mode.csv"); }), "Permission denied trying to open file 'mode.csv'");
}

TEST_F(ResultFileTest, AFullDiskStopsTheRunAtTheFirstRecord) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  fs::create_symlink("/dev/full", "mode.csv");
  ResultFile f = openresult("mode.csv");
  EXPECT_EQ(stopmessage([&] { writerow(f, "mode,  1,"); }), "mode.csv: No space left on device");
}

TEST_F(ResultFileTest, AMissingFolderGivesTheSystemText) {
  EXPECT_EQ(stopmessage([] { openresult("nodir/mode.csv"); }), "nodir/mode.csv: No such file or directory");
}
