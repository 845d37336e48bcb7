// Sites per second in-process against one process per site, side by side.
//
//   bench_library <vantorik program> <site folder> [seconds per figure]
//
// - analyse: the site's numbers analysed, in-process (the files parsed once).
// - run_texts: the whole run on the three files' bytes, in-process.
// - program: the built program started once per site in a folder holding the
//   three files (posix_spawn, console to /dev/null, waited for).
// - true: the same for /bin/true, the start-up of a program doing nothing,
//   started in turn with the program; both rates from the median time.
// Prints each rate, the in-process rate over the process rate (target at
// least 50), and the program's time per site over that of true (target at
// most 1.5 on a small site). Exit status 1 when a run fails.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "timing.h"
#include "vantorik/vantorik.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using clock_type = std::chrono::steady_clock;

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Starts a program in dir with its console on /dev/null and waits for it.
int spawn(const std::string& program, const fs::path& dir) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  pid_t pid = 0;
  const int err = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error("cannot start " + program);
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) throw std::runtime_error("cannot wait for " + program);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <vantorik program> <site folder> [seconds per figure]\n", argv[0]);
    return 2;
  }
  try {
    const std::string program = fs::absolute(argv[1]).string();
    const fs::path source = argv[2];
    const double seconds = argc > 3 ? std::atof(argv[3]) : 3.0;
    const std::string layer = bench::slurp(source / vantorik::files::layer);
    const std::string sag = bench::slurp(source / vantorik::files::spectrum);
    const std::string depth = bench::slurp(source / vantorik::files::depth);

    char tmpl[] = "/tmp/vantorik-bench-XXXXXX";
    if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
    const fs::path dir = tmpl;
    for (const char* name : {vantorik::files::layer, vantorik::files::spectrum, vantorik::files::depth})
      fs::copy_file(source / name, dir / name);

    const vantorik::Site site = vantorik::parse_site(layer, sag, depth);
    bool failed = false;
    const double analysed = bench::rate(3, seconds / 3, [&] {
      if (vantorik::analyse(site).frequency.empty()) failed = true;
    });
    const double texts = bench::rate(3, seconds / 3, [&] {
      if (vantorik::run_texts(layer, sag, depth).status != vantorik::exit_done) failed = true;
    });
    // The program and true started in turn, so that both see the same load
    // on a shared machine; the median time of each.
    std::vector<double> ours, theirs;
    for (const auto start = clock_type::now();
         std::chrono::duration<double>(clock_type::now() - start).count() < 2 * seconds;) {
      auto t0 = clock_type::now();
      if (spawn(program, dir) != 0) failed = true;
      auto t1 = clock_type::now();
      if (spawn("/bin/true", dir) != 0) failed = true;
      auto t2 = clock_type::now();
      ours.push_back(std::chrono::duration<double>(t1 - t0).count());
      theirs.push_back(std::chrono::duration<double>(t2 - t1).count());
    }
    const double processes = 1 / median(ours), nothing = 1 / median(theirs);
    std::error_code ec;
    fs::remove_all(dir, ec);
    if (failed) {
      std::fprintf(stderr, "bench_library: a run did not complete\n");
      return 1;
    }

    std::printf("site: %s\n", source.c_str());
    std::printf("analyse      %10.0f sites/s\n", analysed);
    std::printf("run_texts    %10.0f sites/s\n", texts);
    std::printf("program      %10.0f sites/s (one process per site, %zu starts)\n", processes, ours.size());
    std::printf("/bin/true    %10.0f starts/s\n", nothing);
    std::printf("run_texts / program: %.0f (target at least 50); analyse / program: %.0f\n", texts / processes,
                analysed / processes);
    std::printf("program / true, time per start: %.2f (target at most 1.5 on a small site)\n", nothing / processes);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_library: %s\n", e.what());
    return 1;
  }
  return 0;
}
