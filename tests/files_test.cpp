// Accidents of file handling around a whole run of the built program: a full
// disk, a file-size limit, a run killed part-way, result names that are links,
// inputs that are pipes or dangling links or endless, a console whose reader
// leaves, and a folder that takes no new file. Every case starts from result
// files of an earlier run and checks that afterwards both are exactly as they
// were, or, where the run succeeded, both complete and new; and that no new
// file of a stopped run is left behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"
#include "vantorik/vantorik.h"

using namespace testutil;
namespace fs = std::filesystem;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool asan = true;
#else
constexpr bool asan = false;
#endif

const std::string oldmode = "mode.csv of an earlier run\r\n";
const std::string oldresponse = "response.csv of an earlier run\r\n";

std::string program() { return programcommand(); }

// A depth list of n points evenly over the 25 m column of the layered site.
std::string depths(int n) {
  std::string s;
  char line[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%.6f\r\n", 25.0 * i / n);
    s += line;
  }
  return s;
}

// The layered example site, with `depth` as its depth list, beside the result
// files of an earlier run; `expected*` are what a good run writes there.
struct Site {
  TempDir tmp;
  fs::path dir;
  std::string expectedmode, expectedresponse;

  explicit Site(const std::string& depth = {}, const fs::path& base = fs::temp_directory_path())
      : tmp(base), dir(tmp.path) {
    writeinputs(dir, depth);
    if (depth.empty()) {
      expectedmode = readfile(sourcepath("examples/layered/mode.csv"));
      expectedresponse = readfile(sourcepath("examples/layered/response.csv"));
    } else {
      // A clean run in a folder of its own gives the results to expect.
      TempDir ref;
      writeinputs(ref.path, depth);
      Result r = runcommand(program(), ref.path);
      if (r.status != 0) throw std::runtime_error("reference run failed: " + r.err);
      expectedmode = readfile(ref.path / "mode.csv");
      expectedresponse = readfile(ref.path / "response.csv");
    }
    writefile(dir / "mode.csv", oldmode);
    writefile(dir / "response.csv", oldresponse);
  }
  static void writeinputs(const fs::path& d, const std::string& depth) {
    for (const char* name : {"layer.csv", "S_AG.csv"}) fs::copy_file(sourcepath(std::string("examples/layered/") + name), d / name);
    if (depth.empty()) {
      fs::copy_file(sourcepath("examples/layered/depth.csv"), d / "depth.csv");
    } else {
      writefile(d / "depth.csv", depth);
    }
  }

  std::string mode() const { return readfile(dir / "mode.csv"); }
  std::string response() const { return readfile(dir / "response.csv"); }

  void expectearlier() const {
    EXPECT_EQ(mode(), oldmode);
    EXPECT_EQ(response(), oldresponse);
  }
  void expectnew() const {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "mode.csv")));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "response.csv")));
    EXPECT_TRUE(mode() == expectedmode) << "mode.csv is not the complete new file";
    EXPECT_TRUE(response() == expectedresponse) << "response.csv is not the complete new file";
  }
  // The new files of a run are hidden names beside the results.
  void expectnotemporary() const {
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      EXPECT_NE(e.path().filename().string()[0], '.') << "left behind: " << e.path().filename();
  }

  std::string unprivileged() {
    fs::copy_file(VANTORIK_BIN, dir / "vantorik-copy");
    fs::permissions(dir, fs::perms::all);
    for (const fs::directory_entry& e : fs::directory_iterator(dir))
      if (e.path().filename() != "vantorik-copy") fs::permissions(e.path(), fs::perms(0666));
    return "setpriv --reuid=65534 --regid=65534 --clear-groups ./vantorik-copy";
  }
};

// A small tmpfs mounted for the test's duration, when this user may mount.
struct Mount {
  fs::path dir;
  bool mounted = false;
  explicit Mount(const char* options) {
    std::string tmpl = (fs::temp_directory_path() / "vantorik-tmpfs-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    dir = tmpl;
    mounted = mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0;
  }
  ~Mount() {
    if (mounted) umount2(dir.c_str(), MNT_DETACH);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

// Fills the filesystem of `dir` until only about `left` bytes are free.
void fill(const fs::path& dir, std::size_t left) {
  const fs::path filler = dir / "filler";
  std::FILE* f = std::fopen(filler.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::setvbuf(f, nullptr, _IONBF, 0);
  const std::string chunk(4096, 'f');
  while (std::fwrite(chunk.data(), 1, chunk.size(), f) == chunk.size()) {
  }
  std::fclose(f);
  fs::resize_file(filler, fs::file_size(filler) - std::min(fs::file_size(filler), left));
}

}  // namespace

// A write that fails part-way (no space left, a file-size limit): status 2
// naming the file, and the earlier results as they were, whichever of the
// two new files could not be completed.
TEST(WriteFailures, FullFilesystemAndFileSizeLimit) {
  const std::string depth = depths(2000);
  Site probe(depth);
  const std::size_t modesize = probe.expectedmode.size();
  ASSERT_GT(probe.expectedresponse.size(), modesize / 2);

  struct Case {
    bool tmpfs;            // otherwise a file-size limit
    std::size_t room;      // bytes free, or the largest file allowed
    const char* failing;   // the file the run names
    const char* text;
  };
  const Case cases[] = {
      {true, 4096, "mode.csv", "No space left on device"},
      {true, modesize + 16384, "response.csv", "No space left on device"},
      {false, 1000, "mode.csv", "File too large"},
      {false, modesize + 1000, "response.csv", "File too large"},
  };
  bool anymount = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tmpfs ? "full tmpfs, " : "file-size limit, ") + c.failing);
    std::string command = program();
    std::unique_ptr<Mount> m;
    std::unique_ptr<Site> site;
    if (c.tmpfs) {
      m = std::make_unique<Mount>("size=1m");
      if (!m->mounted) continue;
      anymount = true;
      site = std::make_unique<Site>(depth, m->dir);
      fill(m->dir, c.room);
    } else {
      if (!tool("prlimit")) continue;
      site = std::make_unique<Site>(depth);
      command = "prlimit --fsize=" + std::to_string(c.room) + " " + command;
    }
    Result r = runcommand(command, site->dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::string("vantorik: ") + c.failing + ": " + c.text + "\n");
    EXPECT_EQ(r.out, bannerbytes());
    site->expectearlier();
    site->expectnotemporary();
  }
  if (!anymount) GTEST_SKIP() << "no tmpfs could be mounted here (needs root): the full filesystem was not tried";
}

// Killed at any moment of a long run: both earlier files, or both new ones,
// never one of each, and nothing left beside them.
TEST(Signals, KilledRunLeavesBothEarlierOrBothNew) {
  Site site(depths(300000));
  // One run's length sets the moments.
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(runcommand(program(), site.dir).status, 0);
  const double length = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();

  struct Case {
    int sig;
    double at;  // fraction of the run's length
  };
  const Case cases[] = {{SIGTERM, 0.02}, {SIGTERM, 0.3}, {SIGTERM, 0.6}, {SIGTERM, 0.8},
                        {SIGTERM, 0.9},  {SIGTERM, 1.0}, {SIGTERM, 1.5}, {SIGINT, 0.7},  {SIGHUP, 0.85}};
  int earlier = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE("signal " + std::to_string(c.sig) + " at " + std::to_string(c.at) + " of the run");
    writefile(site.dir / "mode.csv", oldmode);
    writefile(site.dir / "response.csv", oldresponse);
    const pid_t pid = startquietly(programcommand(), site.dir);
    ASSERT_GE(pid, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(c.at * length));
    kill(pid, c.sig);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Ended by the signal, or done before it came.
    EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == c.sig) || (WIFEXITED(status) && WEXITSTATUS(status) == 0));
    if (site.mode() == oldmode) {
      ++earlier;
      EXPECT_EQ(site.response(), oldresponse) << "a new mode.csv beside the earlier response.csv";
    } else {
      site.expectnew();
    }
    site.expectnotemporary();
  }
  std::printf("%d of %zu signals came before the results were in place\n", earlier, std::size(cases));
  EXPECT_GT(earlier, 0) << "no signal came before the results were in place";
}

// Two signals back to back, as `timeout` sends them when told to stop (to the
// program, then to its group, microseconds later), at moments spread over a
// long run: the second must wait for the first one's clean-up, never end the
// program half way through it, and the program still ends by the first. The
// rounds are many because the second signal must fall while the first is
// being taken; a run takes about a tenth of a second.
TEST(Signals, SecondSignalWaitsForTheFirstOnesCleanUp) {
  Site site(depths(300000));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_EQ(runcommand(program(), site.dir).status, 0);
  const double length = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  struct Case {
    int first, second;
    const char* why;
  };
  const Case cases[] = {
      {SIGTERM, SIGTERM, "timeout's pair: the program, then its group"},
      {SIGINT, SIGTERM, "Ctrl-C, then a SIGTERM: the status names the first"},
  };
  constexpr int rounds = 60;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    int left = 0, wrong = 0, mixed = 0;
    for (int round = 0; round < rounds; ++round) {
      writefile(site.dir / "mode.csv", oldmode);
      writefile(site.dir / "response.csv", oldresponse);
      const pid_t pid = startquietly(programcommand(), site.dir);
      ASSERT_GE(pid, 0);
      std::this_thread::sleep_for(std::chrono::duration<double>(length * round / rounds));
      kill(pid, c.first);
      kill(pid, c.second);
      int status = 0;
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (!((WIFSIGNALED(status) && WTERMSIG(status) == c.first) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)))
        ++wrong;
      const bool earlier = site.mode() == oldmode && site.response() == oldresponse;
      if (!earlier && !(site.mode() == site.expectedmode && site.response() == site.expectedresponse)) ++mixed;
      for (const std::string& name : listing(site.dir)) {
        if (name[0] != '.') continue;
        ++left;
        fs::remove(site.dir / name);
      }
    }
    EXPECT_EQ(left, 0) << "new files left behind, in " << rounds << " rounds";
    EXPECT_EQ(wrong, 0) << "rounds not ended by the first signal or done before it";
    EXPECT_EQ(mixed, 0) << "rounds that left neither both earlier files nor both new ones";
  }
}

// A result name that is a link is replaced by the new file; whatever it
// pointed to is left alone.
TEST(ResultNames, LinksAreReplacedNeverWrittenThrough) {
  struct Case {
    const char* name;
    const char* target;
    const char* why;
  };
  const Case cases[] = {
      {"mode.csv", "layer.csv", "a link to an input file"},
      {"response.csv", "folder", "a link to a folder"},
      {"mode.csv", "nowhere.csv", "a dangling link: its target is not created"},
      {"response.csv", "/dev/full", "a link to a device that is always full"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Site site;
    fs::create_directory(site.dir / "folder");
    const std::string layer = readfile(site.dir / "layer.csv");
    fs::remove(site.dir / c.name);
    fs::create_symlink(c.target, site.dir / c.name);
    Result r = runcommand(program(), site.dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    site.expectnew();
    site.expectnotemporary();
    EXPECT_EQ(readfile(site.dir / "layer.csv"), layer);
    EXPECT_TRUE(fs::is_empty(site.dir / "folder"));
    EXPECT_FALSE(fs::exists(site.dir / "nowhere.csv"));
  }
}

// Inputs are only read: a named pipe to its end, a missing file created with
// a warning, a dangling link and an endless or oversized file refused.
TEST(Inputs, PipesLinksAndSizes) {
  struct Case {
    const char* why;
    const char* name;
    const char* setup;   // shell text run in the site before the program
    int status;
    const char* err;     // standard error, or its start when it ends in "..."
    bool results;        // the run writes new results
  };
  const Case cases[] = {
      {"a named pipe whose writer sends the file and closes", "layer.csv",
       "rm layer.csv && mkfifo layer.csv && (cat layer.in >layer.csv &)", 0, "", true},
      {"a named pipe whose writer sends nothing: an empty layer file fails its check", "layer.csv",
       "rm layer.csv && mkfifo layer.csv && (: >layer.csv &)", 3,
       "vantorik: layer.csv: no rows; the first row's top depth must be 0 (the ground surface)\n", false},
      {"a missing file is created empty, with a warning", "depth.csv", "rm depth.csv", 0,
       "vantorik: warning: depth.csv did not exist: created empty\n", true},
      {"a dangling link is an unreadable input, its target never created", "depth.csv",
       "rm depth.csv && ln -s nowhere.csv depth.csv", 2,
       "vantorik: depth.csv: cannot open (No such file or directory)\n", false},
      {"a file larger than any array is refused before it is read", "depth.csv",
       "truncate -s 2147483648 depth.csv", 2,
       "vantorik: depth.csv: larger than 2147483647 bytes, more than the run can hold\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Site site;
    fs::copy_file(site.dir / "layer.csv", site.dir / "layer.in");
    ASSERT_EQ(runcommand(c.setup, site.dir).status, 0);
    Result r = runcommand("timeout 20 " + program(), site.dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.results) {
      if (std::string(c.name) == "depth.csv") {
        // No depths: the results of the same site without depth rows.
        EXPECT_EQ(site.response(), std::string(vantorik::labels::response_header) + "\r\n");
        EXPECT_EQ(fs::file_size(site.dir / "depth.csv"), 0u);
      } else {
        site.expectnew();
      }
    } else {
      site.expectearlier();
    }
    EXPECT_FALSE(fs::exists(site.dir / "nowhere.csv"));
    site.expectnotemporary();
  }
}

TEST(Inputs, EndlessInputUnderAMemoryLimitNamesTheFile) {
  if (!tool("prlimit")) GTEST_SKIP() << "no prlimit";
  if (asan) GTEST_SKIP() << "AddressSanitizer reserves more address space than any limit allows";
  Site site;
  fs::remove(site.dir / "depth.csv");
  fs::create_symlink("/dev/zero", site.dir / "depth.csv");
  Result r = runcommand("prlimit --as=" + std::to_string(256 << 20) + " " + program(), site.dir);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "vantorik: depth.csv: out of memory reading the file\n");
  site.expectearlier();
}

// A console whose reader goes away is a failed write, not a death by signal:
// the results are complete, and the status says whether every line arrived.
TEST(Console, ReaderThatLeavesEarly) {
  Site site(depths(200000));
  Result r = runcommand("{ (" + program() + "; echo $? >status) | head -c 1; }", site.dir);
  const std::string status = readfile(site.dir / "status");
  fs::remove(site.dir / "status");
  EXPECT_EQ(r.out.size(), 1u);
  if (status == "2\n") {
    EXPECT_EQ(r.err, "vantorik: standard output: write failed (Broken pipe)\n");
  } else {
    EXPECT_EQ(status, "0\n") << "ended by a signal or an unexpected status";
    EXPECT_EQ(r.err, "");
  }
  site.expectnew();
  site.expectnotemporary();
}

// A folder that takes no new file (read-only), or no new file under a name
// another user owns (a shared folder with the sticky bit): result files that
// can be written are written in place, cut to this run's length; a missing
// one is refused before anything is written.
TEST(ReadOnlyFolder, WritableResultsAreWrittenInPlace) {
  if (!canchangeuser()) GTEST_SKIP() << "setpriv cannot change user here";
  struct Case {
    const char* why;
    fs::perms folder;
    fs::perms mode;  // of the earlier mode.csv
    bool responsemissing;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"a read-only folder", fs::perms(0555), fs::perms(0666), false, 0, ""},
      {"a read-only folder, mode.csv writable but not readable: emptied through its descriptor first",
       fs::perms(0555), fs::perms(0222), false, 0, ""},
      {"a shared folder, the result files another user's", fs::perms(01777), fs::perms(0666), false, 0, ""},
      {"a read-only folder without response.csv", fs::perms(0555), fs::perms(0666), true, 2,
       "vantorik: Permission denied trying to open file 'response.csv'\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    Site site;
    const std::string command = site.unprivileged();
    writefile(site.dir / "mode.csv", std::string(100000, 'm'));  // longer than the new file
    fs::permissions(site.dir / "mode.csv", c.mode);
    if (c.responsemissing) fs::remove(site.dir / "response.csv");
    fs::permissions(site.dir, c.folder);
    Result r = runcommand(command, site.dir);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.err, c.err);
    if (c.status == 0) {
      site.expectnew();
      EXPECT_EQ(fs::status(site.dir / "mode.csv").permissions(), c.mode);
    } else {
      EXPECT_EQ(site.mode(), std::string(100000, 'm'));
      EXPECT_FALSE(fs::exists(site.dir / "response.csv"));
    }
    site.expectnotemporary();
  }
}
