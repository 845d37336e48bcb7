// Faults of the machine around a whole run of the built program: result files
// that cannot be opened or written, input files that cannot be read, memory
// that cannot be had, and an array too large to be asked for. Each case
// starts from a site whose result files hold an earlier run's bytes, and
// checks the exit status, the diagnostic, and that nothing of the earlier run
// changed.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <filesystem>
#include <string>
#include <vector>

#include "testutil.h"

using namespace testutil;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool asan = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool asan = true;
#else
constexpr bool asan = false;
#endif
#else
constexpr bool asan = false;
#endif

const std::string oldmode = "mode.csv of an earlier run\r\n";
const std::string oldresponse = "response.csv of an earlier run\r\n";

// The example site with the result files of an earlier run beside it. A site
// for a big input file goes to /dev/shm when there is one, so that writing
// hundreds of megabytes costs no disk traffic.
fs::path scratchbase(bool inram) {
  return inram && fs::is_directory("/dev/shm") && access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                 : fs::temp_directory_path();
}

struct Site {
  TempDir tmp;
  fs::path dir;
  explicit Site(bool inram = false) : tmp(scratchbase(inram)), dir(tmp.path) {
    for (const char* name : {"layer.csv", "S_AG.csv", "depth.csv"})
      fs::copy_file(sourcepath(std::string("examples/uniform/") + name), dir / name);
    writefile(dir / "mode.csv", oldmode);
    writefile(dir / "response.csv", oldresponse);
  }
  std::string expected(const char* name) const { return readfile(sourcepath(std::string("examples/uniform/") + name)); }

  // The program copied into the site, so that a user without access to the
  // build tree can run it too.
  std::string unprivileged() {
    fs::copy_file(VANTORIK_BIN, dir / "vantorik-copy");
    fs::permissions(dir, fs::perms::all);
    return "setpriv --reuid=65534 --regid=65534 --clear-groups ./vantorik-copy";
  }
};

// A depth file of `records` lines "0", written in large blocks.
void bigdepth(const fs::path& p, std::size_t records) {
  std::FILE* f = std::fopen(p.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::string block;
  for (int i = 0; i < (1 << 19); ++i) block += "0\n";
  std::size_t left = records;
  while (left > 0) {
    const std::size_t n = std::min(left, block.size() / 2);
    ASSERT_EQ(std::fwrite(block.data(), 1, n * 2, f), n * 2);
    left -= n;
  }
  ASSERT_EQ(std::fclose(f), 0);
}

std::string program() { return programcommand(); }

}  // namespace

// A result name that cannot be written ends the run with status 2 and the
// message for it before anything is written: both earlier result files stay
// as they were, whichever of the two is refused.
TEST(ResultFileFaults, ResultThatIsAFolder) {
  for (const char* name : {"mode.csv", "response.csv"}) {
    SCOPED_TRACE(name);
    Site site;
    fs::remove(site.dir / name);
    fs::create_directory(site.dir / name);
    Result r = runcommand(program(), site.dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("vantorik: Permission denied trying to open file '") + name + "'\n");
    EXPECT_EQ(r.out, bannerbytes());
    EXPECT_TRUE(fs::is_directory(site.dir / name));
    if (std::string(name) != "mode.csv") {
      EXPECT_EQ(readfile(site.dir / "mode.csv"), oldmode);
    } else {
      EXPECT_EQ(readfile(site.dir / "response.csv"), oldresponse);
    }
  }
}

TEST(ResultFileFaults, ReadOnlyResultFile) {
  if (!canchangeuser()) GTEST_SKIP() << "setpriv cannot change user here";
  for (const char* name : {"mode.csv", "response.csv"}) {
    SCOPED_TRACE(name);
    Site site;
    const std::string command = site.unprivileged();
    fs::permissions(site.dir / "mode.csv", fs::perms(0666));
    fs::permissions(site.dir / "response.csv", fs::perms(0666));
    fs::permissions(site.dir / name, fs::perms(0444));
    Result r = runcommand(command, site.dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("vantorik: ") + name + ": Cannot write to file opened for READ\n");
    EXPECT_EQ(r.out, bannerbytes());
    EXPECT_EQ(readfile(site.dir / "mode.csv"), oldmode);
    EXPECT_EQ(readfile(site.dir / "response.csv"), oldresponse);
  }
}

// A result file that may be written but not read is still replaced, and the
// new file keeps the earlier one's permissions.
TEST(ResultFileFaults, WriteOnlyResultFileIsWritten) {
  if (!canchangeuser()) GTEST_SKIP() << "setpriv cannot change user here";
  Site site;
  const std::string command = site.unprivileged();
  writefile(site.dir / "mode.csv", oldmode + std::string(4000, 'x'));  // longer than the new file
  fs::permissions(site.dir / "mode.csv", fs::perms(0222));
  fs::permissions(site.dir / "response.csv", fs::perms(0222));
  Result r = runcommand(command, site.dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(readfile(site.dir / "mode.csv"), site.expected("mode.csv"));
  EXPECT_EQ(readfile(site.dir / "response.csv"), site.expected("response.csv"));
  EXPECT_EQ(fs::status(site.dir / "mode.csv").permissions(), fs::perms(0222));
}

// An input file that cannot be read ends the run with status 2, naming the
// file, before any result file is opened.
TEST(InputFileFaults, UnreadableInput) {
  struct Case {
    const char* name;
    bool folder;  // a folder of that name; otherwise a file without read permission
    const char* why;
  };
  const Case cases[] = {
      {"layer.csv", true, "a folder opens for reading but cannot be read"},
      {"S_AG.csv", true, "the second input file, after the first was read"},
      {"depth.csv", true, "the last input file"},
      {"layer.csv", false, "no permission at all: cannot be opened, cannot be created"},
      {"depth.csv", false, "likewise for the last file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.why);
    Site site;
    std::string command = program();
    if (c.folder) {
      fs::remove(site.dir / c.name);
      fs::create_directory(site.dir / c.name);
    } else {
      if (!canchangeuser()) {
        std::printf("skipped: setpriv cannot change user here\n");
        continue;
      }
      command = site.unprivileged();
      fs::permissions(site.dir / c.name, fs::perms::none);
      fs::permissions(site.dir / "mode.csv", fs::perms(0666));
      fs::permissions(site.dir / "response.csv", fs::perms(0666));
    }
    Result r = runcommand(command, site.dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(c.name), std::string::npos) << r.err;
    EXPECT_EQ(r.out, bannerbytes());
    EXPECT_EQ(readfile(site.dir / "mode.csv"), oldmode);
    EXPECT_EQ(readfile(site.dir / "response.csv"), oldresponse);
  }
}

// Memory: a depth file whose array cannot be had under the address-space
// limit ends the run with status 1 and a diagnostic; a depth file whose array
// would exceed 2147483647 bytes is refused with status 2 before any memory is
// asked for, shown by a limit far below the array's size.
TEST(MemoryFaults, DepthArrayBeyondMemory) {
  if (!tool("prlimit")) GTEST_SKIP() << "no prlimit";
  if (asan) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
  Site site(true);
  bigdepth(site.dir / "depth.csv", std::size_t{1} << 24);  // 32 MiB of text, 128 MiB of depths
  Result r = runcommand("prlimit --as=" + std::to_string(96 << 20) + " " + program(), site.dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("depth.csv: out of memory"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, bannerbytes());
  EXPECT_EQ(readfile(site.dir / "mode.csv"), oldmode);
  EXPECT_EQ(readfile(site.dir / "response.csv"), oldresponse);
}

TEST(MemoryFaults, DepthArrayBeyond32Bits) {
  if (!tool("prlimit")) GTEST_SKIP() << "no prlimit";
  Site site(true);
  // 2^28 records: 2^31 bytes of depths, one byte more than the largest array.
  bigdepth(site.dir / "depth.csv", std::size_t{1} << 28);
  // Under AddressSanitizer no limit can be set; the status still shows that
  // the array was refused rather than created.
  const std::string limit = asan ? "" : "prlimit --as=" + std::to_string(std::int64_t{1} << 30) + " ";
  Result r = runcommand(limit + program(), site.dir);
  fs::remove(site.dir / "depth.csv");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("depth.csv: array zo of 268435456 elements is larger than 2147483647 bytes"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(r.out, bannerbytes());
  EXPECT_EQ(readfile(site.dir / "mode.csv"), oldmode);
  EXPECT_EQ(readfile(site.dir / "response.csv"), oldresponse);
}

// A record's header is a claim until its values come: a short file whose
// header claims 99,999,999 values (800 MB as doubles) is refused for its
// count with status 2, under a limit far below that, and writes nothing.
TEST(MemoryFaults, RecordHeaderClaimingAHugeCount) {
  if (!tool("prlimit")) GTEST_SKIP() << "no prlimit";
  if (asan) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
  TempDir tmp;
  for (const char* name : {"layer.csv", "S_AG.csv", "depth.csv"})
    fs::copy_file(sourcepath(std::string("examples/uniform/") + name), tmp.path / name);
  writefile(tmp.path / "r.AT2", "PEER\nEVENT\nUNITS OF G\nNPTS= 99999999, DT= 0.01\n0.1 0.2\n");
  const Result r = runcommand("prlimit --as=" + std::to_string(128 << 20) + " '" +
                                  toolpath("vantorik-timeseries").string() + "' --motion r.AT2",
                              tmp.path);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantorik-timeseries: r.AT2, line 5: the header's NPTS= 99999999 but the file holds 2 values; "
                   "likely cause: a record cut short, or a wrong NPTS\n");
  EXPECT_EQ(listing(tmp.path), (std::vector<std::string>{"S_AG.csv", "depth.csv", "layer.csv", "r.AT2"}));
}

// A record's step asks for the analysis window: a step of a microsecond (a
// step given in other units) asks the layered site for 33,554,432 samples,
// some 10 GB. A window beyond the memory the run may have is refused at once,
// out of memory (status 1) foreseen, with what it needs and what there is,
// not run until the memory runs out.
TEST(MemoryFaults, AnalysisWindowBeyondTheMemoryOfTheRun) {
  if (!tool("prlimit")) GTEST_SKIP() << "no prlimit";
  if (asan) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
  TempDir tmp;
  for (const char* name : {"layer.csv", "S_AG.csv", "depth.csv"})
    fs::copy_file(sourcepath(std::string("examples/layered/") + name), tmp.path / name);
  writefile(tmp.path / "r.AT2", "PEER\nEVENT\nUNITS OF G\nNPTS= 4, DT= 1e-6\n0.1 0.2 0.1 0\n");
  const Result r = runcommand("timeout 60 prlimit --as=" + std::to_string(std::int64_t{2} << 30) + " '" +
                                  toolpath("vantorik-timeseries").string() + "' --motion r.AT2",
                              tmp.path);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err.rfind("vantorik-timeseries: out of memory for the analysis: 4 values at a step of 1e-06 s, and ", 0),
            0u)
      << r.err;
  EXPECT_NE(r.err.find(" take a window of 33554432 samples, about "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(" GB, more than the 2.15 GB of the address-space limit (ulimit -v); likely cause: a step in "
                       "other units than s\n"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(listing(tmp.path), (std::vector<std::string>{"S_AG.csv", "depth.csv", "layer.csv", "r.AT2"}));
}
