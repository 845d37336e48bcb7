#include "testutil.h"

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "core/console.h"

namespace testutil {

namespace fs = std::filesystem;

TempDir::TempDir() : TempDir(fs::temp_directory_path()) {}

TempDir::TempDir(const fs::path& base) {
  std::string tmpl = (base / "vantorik-test-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Permissions changed by a test must not keep its folder from going.
  fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path, ec);
}

void InTempDir::SetUp() {
  tmp_ = std::make_unique<TempDir>();
  old_ = fs::current_path();
  fs::current_path(tmp_->path);
}

void InTempDir::TearDown() {
  fs::current_path(old_);
  tmp_.reset();
}

void writefile(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + p.string());
}

std::string readfile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + p.string());
  return std::string(std::istreambuf_iterator<char>(f), {});
}

Result runcommand(const std::string& command, const fs::path& dir) {
  TempDir capture;
  const fs::path out = capture.path / "out";
  const fs::path err = capture.path / "err";
  const std::string line = "cd '" + dir.string() + "' && " + command + " >'" + out.string() + "' 2>'" +
                           err.string() + "' </dev/null";
  Result r;
  int raw = std::system(line.c_str());
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  r.out = readfile(out);
  r.err = readfile(err);
  return r;
}

// Appended piece by piece: GCC 12 warns falsely (-Warray-bounds) on
// std::string("'") + VANTORIK_BIN + "'" for some lengths of the build path.
int startquietly(const std::string& command, const fs::path& dir) {
  // The signals a test sends reach the program as a user's would: a shell
  // that started the tests in the background has SIGINT ignored, and the
  // program keeps an ignored SIGINT ignored, as programs do. They are held
  // from the fork until the child has put them back to their defaults, so
  // that one sent at once is not lost to the inherited disposition.
  sigset_t held, before;
  sigemptyset(&held);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  sigprocmask(SIG_BLOCK, &held, &before);
  const pid_t pid = fork();
  if (pid == 0) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, SIG_DFL);
    sigprocmask(SIG_SETMASK, &before, nullptr);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    if (chdir(dir.c_str()) != 0) _exit(127);
    execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return pid;
}

std::string programcommand() {
  std::string command = "'";
  command += VANTORIK_BIN;
  command += '\'';
  return command;
}

Result runprogram(const fs::path& dir) { return runcommand(programcommand(), dir); }

std::string bannerbytes() {
  std::string s = "\r\n\r\n\r\n";
  s += std::string(vantorik::detail::text::title) + "\r\n";
  s += std::string(vantorik::detail::text::version) + "\r\n";
  s += std::string(vantorik::detail::text::rights) + "\r\n";
  s += "\r\n";
  return s;
}

std::string completionbytes() { return std::string(vantorik::detail::text::done) + "\r\n\r\n\r\n\r\n"; }

fs::path sourcepath(const std::string& relative) { return fs::path(VANTORIK_SOURCE_DIR) / relative; }

std::vector<fs::path> examplesites() {
  std::vector<fs::path> sites;
  for (const fs::directory_entry& e : fs::directory_iterator(sourcepath("examples")))
    if (e.is_directory() && fs::exists(e.path() / "layer.csv")) sites.push_back(e.path());
  std::sort(sites.begin(), sites.end());
  return sites;
}

fs::path toolpath(const std::string& name) { return fs::path(VANTORIK_BIN).parent_path() / "tools" / name; }

Result runtool(const std::string& name, const fs::path& dir, const std::string& args) {
  return runcommand("'" + toolpath(name).string() + "'" + args, dir);
}

std::vector<std::string> listing(const fs::path& dir) {
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

bool tool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

bool canchangeuser() {
  return tool("setpriv") &&
         std::system("setpriv --reuid=65534 --regid=65534 --clear-groups true >/dev/null 2>&1") == 0;
}

CapturedConsole::CapturedConsole() {
  con.out = open_memstream(&buf_, &len_);
  if (!con.out) throw std::runtime_error("open_memstream failed");
}

CapturedConsole::~CapturedConsole() {
  std::fclose(con.out);
  std::free(buf_);
}

std::string CapturedConsole::bytes() {
  std::fflush(con.out);
  return std::string(buf_, len_);
}

}  // namespace testutil
