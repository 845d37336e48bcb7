// Result files: what ends up on disk (only this run's records, each with
// CR LF), and how every failure to open or write one ends the run.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "output/resultfile.h"
#include "stop.h"
#include "testutil.h"

using namespace vantorik;
namespace fs = std::filesystem;

namespace {

using testutil::stopmessage;


// The inputs of a small valid site, and the mode file it gives.
void writesite(const fs::path& dir) {
  testutil::writefile(dir / "layer.csv", "0,1.8,200,1,0.05\r\n20,2.0,400,1,0.02\r\n");
  testutil::writefile(dir / "S_AG.csv", "1,0\r\n0.1,6\r\n0.4,6\r\n1.0,6\r\n");
  testutil::writefile(dir / "depth.csv", "0\r\n5\r\n");
}

std::string sitemode() { return testutil::readfile(testutil::sourcepath("examples/uniform/mode.csv")); }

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

// Through the program: a failing response file leaves the mode file, closed
// before it, complete; the run ends with status 2 and the diagnostic.
TEST_F(ResultFileTest, AFailedResponseFileLeavesTheModeFileComplete) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  writesite(dir());
  testutil::writefile("mode.csv", std::string(10000, 'o'));
  fs::create_symlink("/dev/full", "response.csv");
  testutil::Result r = testutil::runprogram(dir());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantorik: response.csv: No space left on device\n");
  EXPECT_EQ(r.out, testutil::bannerbytes());
  EXPECT_EQ(testutil::readfile("mode.csv"), sitemode());

  fs::remove("response.csv");
  fs::create_directory("response.csv");
  r = testutil::runprogram(dir());
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantorik: Permission denied trying to open file 'response.csv'\n");
  EXPECT_EQ(testutil::readfile("mode.csv"), sitemode());
}

// A read-only mode file opens for reading, and its first record fails. Root
// may write a read-only file, so the program runs as an unprivileged user.
TEST_F(ResultFileTest, AReadOnlyFileFailsAtItsFirstRecord) {
  std::string command = std::string("'") + VANTORIK_BIN + "'";
  if (geteuid() == 0) {
    if (!fs::exists("/usr/bin/setpriv") && !fs::exists("/bin/setpriv")) GTEST_SKIP() << "no setpriv";
    command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + command;
  }
  writesite(dir());
  const std::string old = "an older mode file\r\n";
  testutil::writefile("mode.csv", old);
  fs::permissions(dir(), fs::perms::all);
  for (const char* name : {"layer.csv", "S_AG.csv", "depth.csv"})
    fs::permissions(name, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  fs::permissions("mode.csv", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  testutil::Result r = testutil::runcommand(command, dir());
  if (r.err.rfind("setpriv:", 0) == 0) GTEST_SKIP() << r.err;
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantorik: mode.csv: Cannot write to file opened for READ\n");
  EXPECT_EQ(testutil::readfile("mode.csv"), old);
  EXPECT_FALSE(fs::exists("response.csv"));
}
