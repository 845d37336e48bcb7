// The companion programs' result files under the faults of the machine around
// a run: a file-size limit, a result name that is a folder, a console whose
// reader has gone or that is a full device, a signal while the files are
// written, result files another run writes at the same moment, and earlier
// files of mode 600. Every program writes its files as one set: afterwards the
// folder holds either every earlier file or every new one, never a mix, and
// no temporary file; no case ends in a death by signal unless the test sent
// it; the status and message are the program's.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testutil.h"

using namespace testutil;
namespace fs = std::filesystem;

namespace {

// A companion program and how to run it on a site of its own.
struct Program {
  const char* name;
  std::vector<std::string> set;  // its result files, in the order it writes them
  std::string args;              // options of every run
  // Options that make run i's results differ from every other run's.
  std::function<std::string(int)> variant;
  // The inputs, in a folder; depths > 0 replaces depth.csv by that many
  // depths evenly over the top 20 m.
  std::function<void(const fs::path&, int depths)> prepare;
  bool console;  // it writes on standard output when it succeeds
};

std::string depthlist(int n) {
  std::string s;
  char line[32];
  for (int i = 0; i < n; ++i) {
    std::snprintf(line, sizeof line, "%.6f\r\n", 20.0 * i / n);
    s += line;
  }
  return s;
}

void copyinputs(const fs::path& dir, const char* example, std::vector<const char*> names, int depths) {
  for (const char* name : names) fs::copy_file(sourcepath(std::string("examples/") + example + "/" + name), dir / name);
  if (depths > 0) writefile(dir / "depth.csv", depthlist(depths));
}

std::string fixed(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  return text;
}

const std::vector<Program>& programs() {
  static const std::vector<Program> all = {
      {"vantorik-eql",
       {"layer_eq.csv", "eql.csv", "mode.csv", "response.csv"},
       "",
       [](int i) { return " --ratio=" + fixed(0.5 + 0.004 * i); },
       [](const fs::path& d, int depths) {
         copyinputs(d, "eql", {"layer.csv", "S_AG.csv", "depth.csv", "curves.csv"}, depths);
       },
       true},
      {"vantorik-rvt",
       {"rvt.csv", "rvt_spectra.csv"},
       "",
       [](int i) { return " --duration " + fixed(5 + 0.2 * i); },
       [](const fs::path& d, int depths) { copyinputs(d, "layered", {"layer.csv", "S_AG.csv", "depth.csv"}, depths); },
       true},
      {"vantorik-plot",
       {"profile.svg", "profile.png"},
       " --png",
       [](int i) { return " --size " + std::to_string(250 + i) + "x180mm"; },
       [](const fs::path& d, int depths) {
         copyinputs(d, "layered", {"layer.csv", "S_AG.csv", "depth.csv"}, depths);
         // The figure draws vantorik's results of the site.
         if (runprogram(d).status != 0) throw std::runtime_error("vantorik failed in " + d.string());
       },
       false},
  };
  return all;
}

std::string earlier(const std::string& name) { return name + " of an earlier run\r\n"; }

std::string command(const Program& p, const std::string& extra = "") {
  return "'" + toolpath(p.name).string() + "'" + p.args + extra;
}

using Set = std::map<std::string, std::string>;

Set readset(const Program& p, const fs::path& dir) {
  Set s;
  for (const std::string& name : p.set)
    if (fs::is_regular_file(fs::symlink_status(dir / name))) s[name] = readfile(dir / name);
  return s;
}

// A site of the program with the result files of an earlier run beside it,
// and the files a run of its own writes there.
struct Site {
  const Program& p;
  TempDir tmp;
  fs::path dir = tmp.path;
  Set fresh;

  explicit Site(const Program& prog, int depths = 0, const std::string& extra = "") : p(prog) {
    p.prepare(dir, depths);
    // A run in the same folder: the figure's title is the folder's name.
    const Result r = runcommand(command(p, extra), dir);
    if (r.status != 0) throw std::runtime_error(std::string(p.name) + " failed: " + r.err);
    fresh = readset(p, dir);
    writeearlier();
  }
  void writeearlier() const {
    for (const std::string& name : p.set) writefile(dir / name, earlier(name));
  }
  bool isearlier() const {
    for (const std::string& name : p.set)
      if (!fs::is_regular_file(fs::symlink_status(dir / name)) || readfile(dir / name) != earlier(name)) return false;
    return true;
  }
  bool isnew() const { return readset(p, dir) == fresh; }
  void expectearlier() const { EXPECT_TRUE(isearlier()) << "not every earlier file is as it was"; }
  void expectnew() const { EXPECT_TRUE(isnew()) << "not every file is this run's"; }
  void expectnotemporary() const {
    for (const std::string& name : listing(dir)) EXPECT_NE(name[0], '.') << "left behind: " << name;
  }
};

// How standard output is given to a run.
enum class Console { captured, closedpipe, full };

// Runs a command line in dir through /bin/sh, with standard output as asked
// and standard error captured.
Result runwith(const fs::path& dir, const std::string& line, Console console) {
  TempDir capture;
  const fs::path out = capture.path / "out", err = capture.path / "err";
  int pipefd[2] = {-1, -1};
  if (console == Console::closedpipe) {
    if (pipe(pipefd) != 0) throw std::runtime_error("pipe failed");
    close(pipefd[0]);  // the reader is gone before the run starts
  }
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    int o = -1;
    if (console == Console::closedpipe) o = pipefd[1];
    if (console == Console::full) o = open("/dev/full", O_WRONLY);
    if (console == Console::captured) o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (o < 0 || e < 0 || in < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    // The test's own process may have SIGPIPE ignored: a run starts with the
    // default, as from a shell.
    signal(SIGPIPE, SIG_DFL);
    execl("/bin/sh", "sh", "-c", ("exec " + line).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pipefd[1] >= 0) close(pipefd[1]);
  int raw = 0;
  waitpid(pid, &raw, 0);
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  if (fs::exists(out)) r.out = readfile(out);
  r.err = readfile(err);
  return r;
}

bool plotwithoutrenderer(const Program& p) { return std::string(p.name) == "vantorik-plot" && !tool("rsvg-convert"); }

}  // namespace

// Faults that stop a run before its files are in place leave every earlier
// file; faults of the console alone leave every new one and say so.
TEST(ProgramSets, FaultsNeverLeaveAMixedSet) {
  struct Fault {
    const char* why;
    std::function<void(Site&)> setup;  // done to the site before the run
    std::string prefix;                // in front of the program on the command line
    Console console;
    bool results;  // the run's files end up in place
    // The status and standard error the program ends with.
    std::function<int(const Program&)> status;
    // How standard error ends (a run may warn before), or a part of it
    // followed by "...".
    std::function<std::string(const Program&, const Site&)> err;
  };
  const Fault faults[] = {
      {"the last result name is a folder", [](Site& s) {
         fs::remove(s.dir / s.p.set.back());
         fs::create_directory(s.dir / s.p.set.back());
       },
       "", Console::captured, false, [](const Program&) { return 2; },
       [](const Program& p, const Site&) {
         return std::string(p.name) + ": " + p.set.back() + ": a folder, not a file: no result can be written under "
                "its name\n";
       }},
      {"a file-size limit below the largest result file", [](Site&) {}, "prlimit --fsize=SMALLEST ", Console::captured,
       false, [](const Program&) { return 2; },
       [](const Program& p, const Site&) {
         // The picture is the renderer's to write, and it says so.
         return std::string(p.name) == "vantorik-plot" ? "vantorik-plot: profile.png: rsvg-convert ..." : "File too large\n...";
       }},
      {"a console whose reader has gone", [](Site&) {}, "", Console::closedpipe, true,
       [](const Program& p) { return p.console ? 2 : 0; },
       [](const Program& p, const Site&) {
         return p.console ? std::string(p.name) + ": standard output: write failed (Broken pipe)\n" : "";
       }},
      {"a console on a full device", [](Site&) {}, "", Console::full, true,
       [](const Program& p) { return p.console ? 2 : 0; },
       [](const Program& p, const Site&) {
         return p.console ? std::string(p.name) + ": standard output: write failed (No space left on device)\n" : "";
       }},
      {"earlier files of mode 600 and 640", [](Site& s) {
         for (const std::string& name : s.p.set) fs::permissions(s.dir / name, fs::perms(0600));
         fs::permissions(s.dir / s.p.set.front(), fs::perms(0640));
       },
       "", Console::captured, true, [](const Program&) { return 0; }, [](const Program&, const Site&) { return ""; }},
  };
  for (const Program& p : programs()) {
    if (plotwithoutrenderer(p)) continue;
    for (const Fault& f : faults) {
      SCOPED_TRACE(std::string(p.name) + ": " + f.why);
      Site site(p);
      f.setup(site);
      std::string prefix = f.prefix;
      if (const std::size_t at = prefix.find("SMALLEST"); at != std::string::npos) {
        if (!tool("prlimit")) continue;
        std::size_t smallest = SIZE_MAX, largest = 0;
        for (const auto& [name, bytes] : site.fresh) smallest = std::min(smallest, bytes.size()), largest = std::max(largest, bytes.size());
        ASSERT_LT(smallest, largest);
        prefix.replace(at, 8, std::to_string(smallest));
      }
      const Result r = runwith(site.dir, prefix + command(p), f.console);
      EXPECT_EQ(r.status, f.status(p)) << r.err;
      const std::string err = f.err(p, site);
      if (err.ends_with("...")) {
        EXPECT_NE(r.err.find(err.substr(0, err.size() - 3)), std::string::npos) << r.err;
      } else {
        EXPECT_TRUE(r.err.ends_with(err)) << r.err;
      }
      if (f.results) {
        site.expectnew();
      } else if (fs::is_directory(site.dir / p.set.back())) {
        for (const std::string& name : p.set) {
          if (name != p.set.back()) {
            EXPECT_EQ(readfile(site.dir / name), earlier(name)) << name;
          }
        }
      } else {
        site.expectearlier();
      }
      site.expectnotemporary();
      if (std::string(f.why).starts_with("earlier files of mode")) {
        for (const std::string& name : p.set)
          EXPECT_EQ(fs::status(site.dir / name).permissions(), fs::perms(name == p.set.front() ? 0640 : 0600)) << name;
      }
    }
  }
}

// A run ended by SIGTERM, SIGINT or SIGHUP at any moment: every earlier file
// or every new one, and no temporary file. The sites are large enough that
// the files take a while to write.
TEST(ProgramSets, SignalsLeaveEveryEarlierFileOrEveryNewOne) {
  const std::map<std::string, int> depths = {{"vantorik-eql", 200000}, {"vantorik-rvt", 2000}, {"vantorik-plot", 20000}};
  for (const Program& p : programs()) {
    if (plotwithoutrenderer(p)) continue;
    SCOPED_TRACE(p.name);
    Site site(p, depths.at(p.name));
    struct Case {
      int sig;
      double at;  // fraction of the run's length
    };
    const Case cases[] = {{SIGTERM, 0.1}, {SIGTERM, 0.5}, {SIGTERM, 0.7}, {SIGTERM, 0.8}, {SIGTERM, 0.9},
                          {SIGTERM, 0.95}, {SIGTERM, 1.0}, {SIGINT, 0.85}, {SIGHUP, 0.9}, {SIGTERM, 1.5}};
    // One run's length sets the moments. On a loaded machine that run may
    // be slow and the next ones quick, so that every signal comes late: the
    // round is then taken again with the length measured afresh.
    int before = 0, rounds = 0;
    double length = 0;
    while (before == 0 && rounds < 3) {
      ++rounds;
      const auto t0 = std::chrono::steady_clock::now();
      ASSERT_EQ(runwith(site.dir, command(p), Console::captured).status, 0);
      length = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      for (const Case& c : cases) {
        SCOPED_TRACE("signal " + std::to_string(c.sig) + " at " + std::to_string(c.at) + " of the run");
        site.writeearlier();
        const pid_t pid = startquietly(command(p), site.dir);
        ASSERT_GE(pid, 0);
        std::this_thread::sleep_for(std::chrono::duration<double>(c.at * length));
        kill(pid, c.sig);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == c.sig) || (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
        if (site.isearlier()) {
          ++before;
        } else {
          site.expectnew();
        }
        site.expectnotemporary();
      }
    }
    std::printf("%s: %d of %zu signals came before the files were in place (a run: %.2f s, round %d)\n", p.name,
                before, std::size(cases), length, rounds);
    EXPECT_GT(before, 0) << "no signal came before the files were in place";
  }
}

// A folder that takes no new file, its earlier result files writable by the
// user: the files are written in place. Under a file-size limit below the
// largest new file the run ends with status 2, naming the file, and every
// earlier file is as it was: none cut short, none spliced (the new file's
// first bytes before the earlier file's tail). Without the limit every file is
// the run's, cut to its length.
TEST(ProgramSets, WrittenInPlaceUnderAFileSizeLimit) {
  if (!canchangeuser()) GTEST_SKIP() << "setpriv cannot change user here";
  if (!tool("prlimit")) GTEST_SKIP() << "no prlimit";
  struct Case {
    const char* name;
    std::vector<std::string> set;
    std::string args;
    std::function<void(const fs::path&)> prepare;
  };
  const Case cases[] = {
      {"vantorik-timeseries",
       {"ts.csv", "ts_spectra.csv", "ts_transfer.csv", "ts_surface.csv"},
       " --motion NIS090.AT2",
       [](const fs::path& d) {
         copyinputs(d, "layered", {"layer.csv", "S_AG.csv", "depth.csv"}, 0);
         fs::copy_file(sourcepath("examples/timeseries/NIS090.AT2"), d / "NIS090.AT2");
       }},
      {"vantorik-eql",
       {"layer_eq.csv", "eql.csv", "mode.csv", "response.csv"},
       "",
       [](const fs::path& d) { copyinputs(d, "eql", {"layer.csv", "S_AG.csv", "depth.csv", "curves.csv"}, 0); }},
      {"vantorik-curves",
       {"curves.csv"},
       "",
       [](const fs::path& d) {
         copyinputs(d, "eql", {"layer.csv"}, 0);
         writefile(d / "soils.csv", "1-11,darendeli,pi=20\n");
       }},
  };
  constexpr std::size_t limit = 8192;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir tmp;
    const fs::path dir = tmp.path;
    c.prepare(dir);
    const Result first = runcommand("'" + toolpath(c.name).string() + "'" + c.args, dir);
    ASSERT_EQ(first.status, 0) << first.err;
    std::map<std::string, std::string> fresh, old;
    std::size_t largest = 0;
    for (const std::string& name : c.set) {
      fresh[name] = readfile(dir / name);
      largest = std::max(largest, fresh[name].size());
      // Longer than the new file, so that a tail left behind shows.
      old[name] = earlier(name) + std::string(largest + 100000, 'x') + "\r\n";
    }
    ASSERT_GT(largest, limit);
    fs::copy_file(toolpath(c.name), dir / "program");
    fs::permissions(dir, fs::perms::all);
    const std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups ./program" + c.args;
    for (const bool limited : {true, false}) {
      SCOPED_TRACE(limited ? "under the limit" : "without a limit");
      fs::permissions(dir, fs::perms::all);
      for (const std::string& name : c.set) {
        writefile(dir / name, old[name]);
        fs::permissions(dir / name, fs::perms(0666));
      }
      fs::permissions(dir, fs::perms(0555));
      const Result r = runcommand((limited ? "prlimit --fsize=" + std::to_string(limit) + " " : std::string()) + command, dir);
      fs::permissions(dir, fs::perms::all);
      for (const std::string& name : listing(dir)) EXPECT_NE(name[0], '.') << "left behind: " << name;
      if (limited) {
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(": File too large"), std::string::npos) << r.err;
        for (const std::string& name : c.set) EXPECT_TRUE(readfile(dir / name) == old[name]) << name << " changed";
      } else {
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& name : c.set) EXPECT_TRUE(readfile(dir / name) == fresh[name]) << name << " not the run's";
      }
    }
  }
}

// Written in place, a file that fails all the same (here the last of the
// set is a device that is always full, which no check of room foresees):
// the earlier files already rewritten get their earlier bytes back, and the
// message names the file left incomplete.
TEST(ProgramSets, AFailureInPlacePutsBackTheFilesBeforeIt) {
  if (!canchangeuser()) GTEST_SKIP() << "setpriv cannot change user here";
  TempDir tmp;
  const fs::path dir = tmp.path;
  copyinputs(dir, "layered", {"layer.csv", "S_AG.csv", "depth.csv"}, 0);
  fs::copy_file(sourcepath("examples/timeseries/NIS090.AT2"), dir / "NIS090.AT2");
  fs::copy_file(toolpath("vantorik-timeseries"), dir / "program");
  const std::vector<std::string> before = {"ts.csv", "ts_spectra.csv", "ts_transfer.csv"};
  for (const std::string& name : before) {
    writefile(dir / name, earlier(name));
    fs::permissions(dir / name, fs::perms(0666));
  }
  if (runcommand("mknod ts_surface.csv c 1 7 && chmod 666 ts_surface.csv", dir).status != 0)
    GTEST_SKIP() << "no device node can be made here";
  fs::permissions(dir, fs::perms(0555));
  const Result r = runcommand("setpriv --reuid=65534 --regid=65534 --clear-groups ./program --motion NIS090.AT2", dir);
  fs::permissions(dir, fs::perms::all);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(r.err.ends_with("vantorik-timeseries: ts_surface.csv: No space left on device; left incomplete, its "
                              "earlier bytes not put back: ts_surface.csv\n"))
      << r.err;
  for (const std::string& name : before) EXPECT_TRUE(readfile(dir / name) == earlier(name)) << name << " not put back";
  for (const std::string& name : listing(dir)) EXPECT_NE(name[0], '.') << "left behind: " << name;
}

// Written in place on a full disk (a small tmpfs, filled): the file that has
// no room for its new bytes is refused before a byte of it changes, and the
// earlier file is whole. Needs a tmpfs mounted, and so root.
TEST(ProgramSets, WrittenInPlaceOnAFullDisk) {
  if (!canchangeuser()) GTEST_SKIP() << "setpriv cannot change user here";
  TempDir base;
  const fs::path dir = base.path / "site";
  fs::create_directory(dir);
  if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=4m") != 0) GTEST_SKIP() << "no tmpfs can be mounted here";
  struct Unmount {
    fs::path dir;
    ~Unmount() { umount2(dir.c_str(), MNT_DETACH); }
  } unmount{dir};
  copyinputs(dir, "eql", {"layer.csv"}, 0);
  writefile(dir / "soils.csv", "1-11,darendeli,pi=20\n");
  writefile(dir / "curves.csv", earlier("curves.csv"));
  fs::permissions(dir / "curves.csv", fs::perms(0666));
  // The disk filled to its last byte.
  ASSERT_EQ(runcommand("dd if=/dev/zero of=filler bs=4096 2>/dev/null; true", dir).status, 0);
  fs::permissions(dir, fs::perms(0555));
  const Result r = runcommand("setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                                  toolpath("vantorik-curves").string() + "'",
                              dir);
  fs::permissions(dir, fs::perms::all);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "vantorik-curves: curves.csv: No space left on device\n");
  EXPECT_TRUE(readfile(dir / "curves.csv") == earlier("curves.csv")) << "curves.csv changed";
  for (const std::string& name : listing(dir)) EXPECT_NE(name[0], '.') << "left behind: " << name;
}

// Runs of one program in one folder at the same moment, each with options of
// its own: the folder ends with one run's whole set. Each run has a twin in a
// folder of its own, whose files are what that run writes.
TEST(ProgramSets, ConcurrentRunsNeverMix) {
  constexpr int runs = 50;
  for (const Program& p : programs()) {
    if (plotwithoutrenderer(p)) continue;
    SCOPED_TRACE(p.name);
    // Every folder has the same name, which the figure's title shows.
    TempDir sharedroot;
    const fs::path shared = sharedroot.path / "site";
    fs::create_directory(shared);
    p.prepare(shared, 0);
    std::vector<std::unique_ptr<TempDir>> roots;
    std::vector<fs::path> twins;
    for (int i = 0; i < runs; ++i) {
      roots.push_back(std::make_unique<TempDir>());
      twins.push_back(roots.back()->path / "site");
      fs::create_directory(twins.back());
      p.prepare(twins.back(), 0);
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < 2 * runs; ++i) {
      const fs::path dir = i < runs ? shared : twins[static_cast<std::size_t>(i - runs)];
      const pid_t pid = startquietly(command(p, p.variant(i % runs)), dir);
      ASSERT_GE(pid, 0);
      pids.push_back(pid);
    }
    // Done, or for vantorik-eql at some ratios not converged: both write
    // their files.
    int failed = 0;
    for (pid_t pid : pids) {
      int status = 0;
      waitpid(pid, &status, 0);
      if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 5)) ++failed;
    }
    EXPECT_EQ(failed, 0);
    const Set final = readset(p, shared);
    ASSERT_EQ(final.size(), p.set.size());
    int matches = 0;
    std::set<std::string> distinct;
    for (const fs::path& twin : twins) {
      const Set own = readset(p, twin);
      distinct.insert(own.at(p.set.front()));
      if (own == final) ++matches;
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(runs)) << "the runs are not told apart by their files";
    EXPECT_GE(matches, 1) << "the folder holds files of two runs";
    for (const std::string& name : listing(shared)) EXPECT_NE(name[0], '.') << "left behind: " << name;
  }
}
