#include "core/memory.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace vantorik::detail {

namespace {

void least(MemoryRoom& room, double bytes, const char* what) {
  if (bytes > 0 && bytes < room.bytes) room = {bytes, what};
}

void limit(MemoryRoom& room, int resource, const char* what) {
  struct rlimit l;
  if (getrlimit(resource, &l) == 0 && l.rlim_cur != RLIM_INFINITY) least(room, static_cast<double>(l.rlim_cur), what);
}

// A control group's limit (cgroup v2): "max" or a number of bytes.
void group(MemoryRoom& room) {
  std::FILE* f = std::fopen("/sys/fs/cgroup/memory.max", "rb");
  if (!f) return;
  char text[64] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = 0;
  char* end = nullptr;
  const double bytes = std::strtod(text, &end);
  if (end != text) least(room, bytes, "the control group's memory limit");
}

}  // namespace

MemoryRoom memoryroom() {
  const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  MemoryRoom room{pages > 0 && size > 0 ? static_cast<double>(pages) * static_cast<double>(size) : 1e300,
                  "the machine's physical memory"};
  limit(room, RLIMIT_AS, "the address-space limit (ulimit -v)");
  limit(room, RLIMIT_DATA, "the data limit (ulimit -d)");
  group(room);
  return room;
}

}  // namespace vantorik::detail
