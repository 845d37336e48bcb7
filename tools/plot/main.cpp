// vantorik-plot: draws a vantorik run as one figure, "profile.svg", in the
// site's folder. Every file is read and checked before anything is written;
// each output goes to a temporary file beside it, created exclusively, that
// takes its place only once complete.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <string>
#include <string_view>

#include "figure.h"
#include "help/vantorik-plot.h"
#include "output/replace.h"

extern char** environ;

namespace {

constexpr const char* svg_name = "profile.svg";
constexpr const char* png_name = "profile.png";

[[noreturn]] void fail(const std::string& message) { throw vantorik::Error(vantorik::exit_runtime, message); }

bool onpath(const char* program) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t colon = rest.find(':');
    // An empty entry is the working folder. (Built from a view, not assigned
    // afterwards: GCC 12 warns falsely (-Wrestrict) on dir = ".".)
    const std::string_view entry = rest.substr(0, colon);
    const std::string dir(entry.empty() ? std::string_view(".") : entry);
    if (::access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (colon == std::string_view::npos) return false;
    rest.remove_prefix(colon + 1);
  }
}

// profile.png rendered from profile.svg by rsvg-convert, writing into the
// temporary file as its standard output.
bool render(int fd) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
  const char* argv[] = {"rsvg-convert", "--dpi-x", "150", "--dpi-y", "150", "--format", "png", svg_name, nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "rsvg-convert", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return errno = rc, false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  errno = EIO;
  return false;
}

int run(int argc, char** argv) {
  const plot::Options o = plot::parseoptions({argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)});
  if (o.help) {
    std::fputs(vantorik::detail::help_text, stdout);
    return vantorik::exit_done;
  }
  // Checked before anything is written: no figure without its picture.
  if (o.png && !onpath("rsvg-convert"))
    fail("--png needs rsvg-convert, which is not on the PATH (Debian: apt-get install librsvg2-bin)");
  const std::string svg = plot::figure(plot::readinputs("."), o);
  vantorik::replacefile(svg_name, svg);
  if (o.png) vantorik::replacefile(png_name, render);
  return vantorik::exit_done;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const vantorik::CheckFailed& e) {
    std::fprintf(stderr, "vantorik-plot: the site's input files fail vantorik's checks:\n%s", e.text.c_str());
    if (!e.text.empty() && e.text.back() != '\n') std::fputc('\n', stderr);
    return e.status;
  } catch (const vantorik::Error& e) {
    std::fprintf(stderr, "vantorik-plot: %s\n", e.what());
    return e.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "vantorik-plot: out of memory\n");
    return vantorik::exit_memory;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vantorik-plot: %s\n", e.what());
    return vantorik::exit_runtime;
  }
}
