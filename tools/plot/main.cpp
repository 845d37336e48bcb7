// vantorik-plot: draws a vantorik run as one figure, "profile.svg", in the
// site's folder, and with --png (or when an earlier one is there) its picture
// "profile.png". Every file is read
// and checked before anything is written; the figure and its picture are one
// set, both new or both as they were.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "figure.h"
#include "help/vantorik-plot.h"
#include "output/replace.h"
#include "shell.h"

extern char** environ;

namespace {

using vantorik::Error;
using vantorik::exit_runtime;

constexpr const char* svg_name = "profile.svg";
constexpr const char* png_name = "profile.png";
constexpr const char* renderer = "rsvg-convert";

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

[[noreturn]] void renderfailed(const std::string& why) {
  throw Error(exit_runtime, std::string(png_name) + ": " + renderer + " " + why);
}

// A file held in memory, for the renderer's streams: nothing of the set
// reaches the folder before the set is whole.
struct MemoryFile {
  int fd;
  explicit MemoryFile(const char* name) : fd(memfd_create(name, MFD_CLOEXEC)) {
    if (fd < 0) renderfailed(std::string("could not be given its files (") + std::strerror(errno) + ")");
  }
  ~MemoryFile() { ::close(fd); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string bytes() const {
    std::string data;
    char block[1 << 16];
    ::lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = ::read(fd, block, sizeof block)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) renderfailed(std::string("output could not be read (") + std::strerror(errno) + ")");
      data.append(block, static_cast<std::size_t>(n));
    }
    return data;
  }
};

// profile.png rendered from the SVG's bytes by rsvg-convert, which reads them
// on its standard input and writes the picture to its standard output.
std::string render(const std::string& svg) {
  MemoryFile in("profile.svg"), out("profile.png"), err("rsvg-convert messages");
  if (!vantorik::detail::writeall(in.fd, svg) || ::lseek(in.fd, 0, SEEK_SET) != 0)
    renderfailed(std::string("could not be given the figure (") + std::strerror(errno) + ")");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.fd, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fd, STDERR_FILENO);
  const char* argv[] = {renderer, "--dpi-x", "150", "--dpi-y", "150", "--format", "png", nullptr};
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, renderer, &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) renderfailed(std::string("could not be started (") + std::strerror(rc) + ")");
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) renderfailed(std::string("was lost (") + std::strerror(errno) + ")");
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return out.bytes();
  std::string said = err.bytes();
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  const std::string how = WIFEXITED(status) ? "failed with exit status " + std::to_string(WEXITSTATUS(status))
                                            : "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                                                  strsignal(WTERMSIG(status)) + ")";
  renderfailed(how + (said.empty() ? std::string() : ": " + said));
}

}  // namespace

int main(int argc, char** argv) {
  namespace shell = vantorik::shell;
  plot::Options o;
  bool si = false, suite = false;
  const shell::Program program{
      "vantorik-plot",
      vantorik::detail::help_text,
      {
          shell::choice("--units", si, {{"si", true}, {"input", false}}, "si or input"),
          {"--size", true, [&o](std::string_view v) { return plot::readsize(v, o); }, plot::size_expected},
          shell::flag("--png", o.png),
          shell::flag("--suite", suite),
      }};
  return shell::main(program, argc, argv, [&] {
    o.si = si;
    // A picture of an earlier figure is redrawn with the new one: an SVG
    // beside an older PNG would be a mixed set.
    const char* svgfile = suite ? "suite.svg" : svg_name;
    const char* pngfile = suite ? "suite.png" : png_name;
    const bool earlier_png = !o.png && ::access(pngfile, F_OK) == 0;
    if (earlier_png) o.png = true;
    // Checked before anything is written: no figure without its picture.
    if (o.png && !onpath(renderer))
      throw Error(exit_runtime,
                  (earlier_png ? std::string(pngfile) + " of an earlier figure is to be redrawn and needs "
                               : std::string("--png needs ")) +
                      renderer + ", which is not on the PATH (Debian: apt-get install librsvg2-bin)");
    shell::Finished done;
    std::optional<std::string> svg;
    if (suite) {
      svg = plot::suitefigure(".", o);
    } else {
      plot::Inputs in = plot::readinputs(".");
      plot::matchprofile(in, ".");
      svg = plot::figure(in, o);
    }
    std::optional<std::string> png;
    if (o.png) png = render(*svg);
    done.results.add(svgfile, svg);
    if (o.png) done.results.add(pngfile, png);
    return done;
  });
}
