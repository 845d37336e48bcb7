#include "output/resultfile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "stop.h"

namespace vantorik {

namespace {

constexpr std::size_t block = 1 << 16;

[[noreturn]] void denied(const std::string& name) {
  stoprun(exit_runtime, "Permission denied trying to open file '" + name + "'");
}

[[noreturn]] void oserror(const std::string& name, int e) {
  stoprun(exit_runtime, name + ": " + std::strerror(e));
}

void drain(ResultFile& f) {
  if (f.pending.empty()) return;
  if (std::fwrite(f.pending.data(), 1, f.pending.size(), f.fp) != f.pending.size()) {
    int e = errno;
    oserror(f.name, e ? e : EIO);
  }
  f.pending.clear();
}

}  // namespace

ResultFile::ResultFile(ResultFile&& o) noexcept
    : name(std::move(o.name)),
      fp(o.fp),
      readonly(o.readonly),
      writeonly(o.writeonly),
      first(o.first),
      pending(std::move(o.pending)),
      memory(o.memory),
      complete(o.complete) {
  o.fp = nullptr;
}

ResultFile::~ResultFile() {
  if (fp) std::fclose(fp);
}

ResultFile openresult(const std::string& name) {
  ResultFile f;
  f.name = name;
  f.fp = std::fopen(name.c_str(), "r+b");
  if (!f.fp) {
    const int e = errno;
    if (e == ENOENT) {
      f.fp = std::fopen(name.c_str(), "w+b");
      if (!f.fp) {
        if (errno == EACCES || errno == EPERM) denied(name);
        oserror(name, errno);
      }
    } else if (e == EISDIR) {
      denied(name);
    } else if (e == EACCES || e == EPERM || e == EROFS || e == ETXTBSY) {
      // Reading alone, then writing alone; only when both are denied too is
      // the file out of reach. Writing alone opens at the end without
      // emptying the file: the only standard mode that keeps it.
      f.fp = std::fopen(name.c_str(), "rb");
      if (f.fp) {
        f.readonly = true;
      } else if (errno == EACCES || errno == EPERM) {
        f.fp = std::fopen(name.c_str(), "ab");
        if (!f.fp) {
          if (errno == EACCES || errno == EPERM) denied(name);
          oserror(name, errno);
        }
        f.writeonly = true;
      } else {
        oserror(name, errno);
      }
    } else {
      oserror(name, e);
    }
  }
  // Our own blocks go straight to the file, so a failed write shows at once.
  std::setvbuf(f.fp, nullptr, _IONBF, 0);
  f.pending.reserve(block + 256);
  return f;
}

ResultFile memoryresult(const std::string& name, std::string* out, bool* complete) {
  ResultFile f;
  f.name = name;
  f.memory = out;
  f.complete = complete;
  out->clear();
  *complete = false;
  return f;
}

void writerow(ResultFile& f, std::string_view text) {
  if (f.memory) {
    f.memory->append(text);
    f.memory->append("\r\n", 2);
    return;
  }
  if (f.readonly) stoprun(exit_runtime, f.name + ": Cannot write to file opened for READ");
  f.pending.append(text);
  f.pending.append("\r\n", 2);
  if (f.first) {
    std::error_code ec;
    // A file open for writing alone writes at its end: empty it first, so
    // that the first record lands at its start.
    if (f.writeonly) {
      std::filesystem::resize_file(f.name, 0, ec);
      if (ec && std::filesystem::is_regular_file(f.name)) oserror(f.name, ec.value());
    }
    // Whatever an older file held behind the first record goes.
    drain(f);
    const long end = std::ftell(f.fp);
    std::filesystem::resize_file(f.name, static_cast<std::uintmax_t>(end), ec);
    if (ec && std::filesystem::is_regular_file(f.name)) oserror(f.name, ec.value());
    f.first = false;
  } else if (f.pending.size() >= block) {
    drain(f);
  }
}

void closeresult(ResultFile& f) {
  if (f.memory) {
    *f.complete = true;
    return;
  }
  if (!f.fp) return;
  drain(f);
  std::FILE* fp = f.fp;
  f.fp = nullptr;
  if (std::fclose(fp) != 0) oserror(f.name, errno);
}

}  // namespace vantorik
