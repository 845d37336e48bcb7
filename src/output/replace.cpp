#include "output/replace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vantorik/vantorik.h"

namespace vantorik {

namespace {

[[noreturn]] void fail(const std::string& target, const char* what, int e) {
  throw Error(exit_runtime, target + ": " + what + " (" + std::strerror(e ? e : EIO) + ")");
}

// A new file under a name no one else holds: the next name is tried when one
// is taken, by a leftover or by a link someone planted.
int createtemp(const std::string& target, std::string& temp) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temp = tempname(target, attempt);
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  fail(target, "cannot create a temporary file", errno);
}

}  // namespace

std::string tempname(const std::string& target, unsigned attempt) {
  const std::size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  return folder + "." + base + "." + std::to_string(::getpid()) + "-" + std::to_string(attempt) + ".tmp";
}

bool writeall(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

void replacefile(const std::string& target, const std::function<bool(int)>& fill) {
  std::string temp;
  const int fd = createtemp(target, temp);
  errno = 0;
  bool ok = fill(fd);
  int e = errno;
  if (ok && ::fsync(fd) != 0) ok = false, e = errno;
  if (::close(fd) != 0 && ok) ok = false, e = errno;
  if (ok) {
    if (std::rename(temp.c_str(), target.c_str()) == 0) return;
    e = errno;
    std::remove(temp.c_str());
    fail(target, "cannot replace", e);
  }
  std::remove(temp.c_str());
  fail(target, "cannot write", e);
}

void replacefile(const std::string& target, std::string_view bytes) {
  replacefile(target, [bytes](int fd) { return writeall(fd, bytes); });
}

}  // namespace vantorik
