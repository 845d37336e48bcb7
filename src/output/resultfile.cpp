#include "output/resultfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <new>
#include <optional>

#include "output/replace.h"
#include "core/stop.h"

namespace vantorik::detail {

namespace {

constexpr std::size_t block = 1 << 16;

[[noreturn]] void denied(const std::string& name) {
  stoprun(exit_runtime, "Permission denied trying to open file '" + name + "'");
}

// A result name that is a folder. vantorik keeps the words its users know
// (those of a refused file); the companion programs say what the name is.
[[noreturn]] void folder(const std::string& name, bool sayfolder) {
  if (!sayfolder) denied(name);
  stoprun(exit_runtime, name + ": a folder, not a file: no result can be written under its name");
}

[[noreturn]] void oserror(const std::string& name, int e) {
  stoprun(exit_runtime, name + ": " + std::strerror(e));
}

bool refused(int e) { return e == EACCES || e == EPERM; }

// The new files not yet put in place, for a signal handler to remove: fixed
// storage, each slot filled before it is marked in use.
constexpr int slots = 16;
constexpr std::size_t slotsize = 1024;
char registered[slots][slotsize];
volatile std::sig_atomic_t inuse[slots];

void enrol(const std::string& temp) {
  if (temp.size() >= slotsize) return;
  for (int i = 0; i < slots; ++i) {
    if (inuse[i]) continue;
    std::memcpy(registered[i], temp.c_str(), temp.size() + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    inuse[i] = 1;
    return;
  }
}

void release(const std::string& temp) {
  for (int i = 0; i < slots; ++i)
    if (inuse[i] && temp == registered[i]) inuse[i] = 0;
}

const int cleanupsignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler holds every signal that removes new files until it returns (its
// mask), and is not reset on entry: a second signal, as `timeout` sends one to
// the program and then to its group microseconds later, waits for the clean-up
// instead of ending the program half way through it.
void removeandraise(int sig) {
  const int saved = errno;
  for (int i = 0; i < slots; ++i)
    if (inuse[i]) unlink(registered[i]);
  // This signal, raised again with its default action, is held until the
  // handler returns and then ends the program as it would have; one of the
  // other kinds held behind it is dropped, so that the status names the
  // signal that came first.
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sigemptyset(&sa.sa_mask);
  for (int other : cleanupsignals) {
    sa.sa_handler = other == sig ? SIG_DFL : SIG_IGN;
    sigaction(other, &sa, nullptr);
  }
  raise(sig);
  errno = saved;
}

// Holds the signals that remove new files while the set of new files or the
// names change, so that no file is created unregistered and no pair of names
// is left half renamed.
struct SignalsHeld {
  sigset_t old;
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : cleanupsignals) sigaddset(&set, sig);
    sigprocmask(SIG_BLOCK, &set, &old);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
};

std::string folderof(const std::string& name) {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : name.substr(0, slash);
}

// Runs that commit in one folder take turns, so that one run's renames never
// fall between another's. A folder that cannot be locked (a file system
// without locks) is renamed into unlocked, as before.
struct FolderLock {
  int fd = -1;
  explicit FolderLock(const std::string& folder) {
    fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    if (fd >= 0) close(fd);  // the lock goes with the descriptor
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
};

// In a folder with the sticky bit (a shared folder such as /tmp) a name that
// belongs to another user cannot be renamed over, though the file behind it
// may be writable.
bool replaceable(const std::string& name) {
  struct stat folder, own;
  if (stat(folderof(name).c_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX)) return true;
  if (lstat(name.c_str(), &own) != 0) return true;
  const uid_t me = geteuid();
  return me == 0 || own.st_uid == me || folder.st_uid == me;
}

// Opens an existing file that is not a link or a folder the way a result
// file has always been opened: for reading and writing; failing that, for
// reading alone (a file that cannot be written: refused); failing that, for
// writing alone at its end.
void probe(ResultSet::Entry& e, bool sayfolder) {
  const char* name = e.name.c_str();
  const int flags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
  e.fd = open(name, O_RDWR | flags);
  if (e.fd < 0) {
    const int err = errno;
    if (err == EISDIR) folder(e.name, sayfolder);
    if (!refused(err) && err != EROFS && err != ETXTBSY) oserror(e.name, err);
    const int rd = open(name, O_RDONLY | flags);
    if (rd >= 0) {
      close(rd);
      stoprun(exit_runtime, e.name + ": Cannot write to file opened for READ");
    }
    if (!refused(errno)) oserror(e.name, errno);
    e.fd = open(name, O_WRONLY | O_APPEND | flags);
    if (e.fd < 0) {
      if (refused(errno)) denied(e.name);
      oserror(e.name, errno);
    }
    e.writeonly = true;
  }
  // Writes to a pipe or a device wait as they would have.
  const int fl = fcntl(e.fd, F_GETFL);
  if (fl >= 0) fcntl(e.fd, F_SETFL, fl & ~O_NONBLOCK);
}

void closefd(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void drain(ResultFile& f) {
  if (f.pending.empty()) return;
  if (std::fwrite(f.pending.data(), 1, f.pending.size(), f.fp) != f.pending.size()) {
    int e = errno;
    oserror(f.name, e ? e : EIO);
  }
  f.pending.clear();
}

void writebytes(ResultFile& f, std::string_view bytes) {
  if (bytes.empty()) return;
  if (std::fwrite(bytes.data(), 1, bytes.size(), f.fp) != bytes.size()) {
    int e = errno;
    oserror(f.name, e ? e : EIO);
  }
}

// Cuts the file through its descriptor; a pipe or a device has no length to
// cut, and is not at fault for that.
void cut(const ResultFile& f, off_t length) {
  const int fd = fileno(f.fp);
  if (ftruncate(fd, length) == 0) return;
  const int e = errno;
  struct stat st;
  if (fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) return;
  oserror(f.name, e);
}

}  // namespace

ResultFile::ResultFile(ResultFile&& o) noexcept
    : name(std::move(o.name)),
      fp(o.fp),
      inplace(o.inplace),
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

ResultSet::~ResultSet() { discardresults(*this); }

void prepareresults(ResultSet& set, std::initializer_list<const char*> names) {
  prepareresults(set, std::vector<std::string>(names.begin(), names.end()));
}

void prepareresults(ResultSet& set, const std::vector<std::string>& names) {
  enum Kind { missing, link, existing };
  std::vector<Kind> kinds;
  std::vector<mode_t> modes;
  // Every name is checked before any new file exists.
  for (const std::string& name : names) {
    const char* n = name.c_str();
    set.entries.push_back({});
    ResultSet::Entry& e = set.entries.back();
    e.name = name;
    struct stat st;
    Kind kind = existing;
    if (lstat(n, &st) != 0) {
      if (errno != ENOENT) oserror(e.name, errno);
      kind = missing;
    } else if (S_ISLNK(st.st_mode)) {
      kind = link;
    } else if (S_ISDIR(st.st_mode)) {
      folder(e.name, set.sayfolder);
    } else {
      probe(e, set.sayfolder);
    }
    kinds.push_back(kind);
    modes.push_back(kind == existing && S_ISREG(st.st_mode) ? st.st_mode & 0777 : 0);
  }
  for (std::size_t i = 0; i < set.entries.size(); ++i) {
    ResultSet::Entry& e = set.entries[i];
    int err = 0;
    if (kinds[i] != missing && !replaceable(e.name)) err = EPERM;
    for (unsigned attempt = 0; err == 0; ++attempt) {
      const std::string temp = tempname(e.name, attempt);
      SignalsHeld held;
      const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd >= 0) {
        enrol(temp);
        e.temp = temp;
        closefd(e.fd);
        e.fd = fd;
        break;
      }
      if (errno != EEXIST || attempt == 100) err = errno;
    }
    if (!e.temp.empty()) {
      // The new file keeps the permissions the earlier one had.
      if (modes[i] != 0) fchmod(e.fd, modes[i]);
      continue;
    }
    // The folder takes no new file, or none under this name: an earlier file
    // that can be written is written in place; a missing file or a link
    // cannot be replaced.
    if ((refused(err) || err == EROFS) && kinds[i] == existing) {
      e.inplace = true;
    } else if (refused(err) && kinds[i] != existing) {
      denied(e.name);
    } else {
      oserror(e.name, err);
    }
  }
}

ResultFile openresult(ResultSet& set, const std::string& name) {
  for (ResultSet::Entry& e : set.entries) {
    if (e.name != name || e.fd < 0) continue;
    ResultFile f;
    f.name = name;
    f.fp = fdopen(e.fd, e.inplace ? (e.writeonly ? "ab" : "r+b") : "wb");
    if (!f.fp) oserror(name, errno);
    e.fd = -1;
    f.inplace = e.inplace;
    f.writeonly = e.writeonly;
    f.first = e.inplace;  // only a file written in place is cut
    // Our own blocks go straight to the file, so a failed write shows at once.
    std::setvbuf(f.fp, nullptr, _IONBF, 0);
    f.pending.reserve(block + 256);
    return f;
  }
  oserror(name, EBADF);
}

void commitresults(ResultSet& set) {
  std::vector<std::string> folders;
  {
    SignalsHeld held;
    FolderLock lock(set.entries.empty() ? std::string(".") : folderof(set.entries.front().name));
    // Each earlier file but the last is kept under a second name until every
    // rename is done, so that a rename that fails can take back the ones
    // before it: both new or neither.
    std::vector<std::string> kept(set.entries.size());
    std::vector<bool> existed(set.entries.size(), true);
    std::size_t done = 0;
    int failed = 0;
    for (; done < set.entries.size(); ++done) {
      ResultSet::Entry& e = set.entries[done];
      if (e.temp.empty()) continue;
      if (done + 1 < set.entries.size()) {
        struct stat st;
        existed[done] = lstat(e.name.c_str(), &st) == 0;
        const std::string keep = tempname(e.name + ".earlier", 0);
        if (existed[done] && link(e.name.c_str(), keep.c_str()) == 0) kept[done] = keep;
      }
      if (std::rename(e.temp.c_str(), e.name.c_str()) != 0) {
        failed = errno;
        break;
      }
    }
    if (failed) {
      for (std::size_t i = done; i-- > 0;) {
        ResultSet::Entry& e = set.entries[i];
        if (e.temp.empty()) continue;
        if (!kept[i].empty()) {
          std::rename(kept[i].c_str(), e.name.c_str());
        } else if (!existed[i]) {
          std::rename(e.name.c_str(), e.temp.c_str());  // removed with the other new files
        }
        kept[i].clear();
      }
    }
    for (const std::string& keep : kept)
      if (!keep.empty()) unlink(keep.c_str());
    if (failed) oserror(set.entries[done].name, failed);
    for (ResultSet::Entry& e : set.entries) {
      if (e.temp.empty()) continue;
      release(e.temp);
      e.temp.clear();
      const std::string folder = folderof(e.name);
      if (folders.empty() || folders.back() != folder) folders.push_back(folder);
    }
  }
  // The renames themselves reach the disk only with their folder.
  for (const std::string& folder : folders) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) continue;
    const bool ok = fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    const int e = errno;
    close(fd);
    if (!ok) oserror(folder, e);
  }
}

void discardresults(ResultSet& set) {
  SignalsHeld held;
  for (ResultSet::Entry& e : set.entries) {
    closefd(e.fd);
    if (e.temp.empty()) continue;
    unlink(e.temp.c_str());
    release(e.temp);
    e.temp.clear();
  }
}

void removeonsignal() {
  for (int sig : cleanupsignals) {
    struct sigaction old;
    if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = removeandraise;
    sigemptyset(&sa.sa_mask);
    for (int other : cleanupsignals) sigaddset(&sa.sa_mask, other);
    sigaction(sig, &sa, nullptr);
  }
}

namespace {

// An earlier file written in place by writeresults: its new bytes, and its
// earlier ones while they can be put back.
struct InPlace {
  ResultFile file;
  const std::string* bytes = nullptr;
  std::optional<std::string> earlier;  // none when the file cannot be read
  bool written = false;                // its bytes began to change
};

bool regular(const ResultFile& f) {
  struct stat st;
  return fstat(fileno(f.fp), &st) == 0 && S_ISREG(st.st_mode);
}

// Room for the new bytes, asked for before any byte of the earlier file
// changes: a file-size limit or a full disk refuses here, with the words of
// the write that would have failed, and the earlier file stays whole.
void makeroom(const ResultFile& f, std::size_t size) {
  if (!regular(f)) return;
  struct rlimit limit;
  if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && size > limit.rlim_cur)
    oserror(f.name, EFBIG);
  if (size > 0 && fallocate(fileno(f.fp), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 &&
      (errno == ENOSPC || errno == EDQUOT || errno == EFBIG))
    oserror(f.name, errno);
}

// The earlier file's bytes, read through its descriptor; none when it cannot
// be read (opened for writing alone) or held.
std::optional<std::string> earlierbytes(const ResultFile& f) {
  if (f.writeonly || !regular(f)) return std::nullopt;
  try {
    std::string bytes;
    char chunk[1 << 16];
    for (off_t at = 0;;) {
      const ssize_t n = pread(fileno(f.fp), chunk, sizeof chunk, at);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return std::nullopt;
      if (n == 0) return bytes;
      bytes.append(chunk, static_cast<std::size_t>(n));
      at += n;
    }
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// The file emptied, then the bytes from its start: whatever stops the write
// leaves the start of these bytes, never the tail of what the file held.
void rewrite(ResultFile& f, std::string_view bytes) {
  cut(f, 0);
  if (!f.writeonly && regular(f) && fseeko(f.fp, 0, SEEK_SET) != 0) oserror(f.name, errno);
  writebytes(f, bytes);
}

}  // namespace

void writeresults(const std::vector<ResultBytes>& files) {
  std::vector<std::string> names;
  names.reserve(files.size());
  for (const ResultBytes& f : files) names.push_back(f.name);
  ResultSet set;
  set.sayfolder = true;
  prepareresults(set, names);
  // The new files beside their names first, straight from the bytes (a
  // large file is not held twice): a fault there leaves every earlier file.
  std::vector<InPlace> inplace;
  for (const ResultBytes& f : files) {
    ResultFile out = openresult(set, f.name);
    out.first = false;
    if (out.inplace) {
      inplace.push_back({std::move(out), &f.bytes, std::nullopt, false});
      continue;
    }
    writebytes(out, f.bytes);
    closeresult(out);
  }
  // Then the earlier files written in place, once every one has room for
  // its new bytes; a write that fails all the same, or a rename after it,
  // puts back the earlier bytes of those already changed, and the message
  // says which file is left incomplete when that cannot be done.
  for (const InPlace& p : inplace) makeroom(p.file, p.bytes->size());
  for (InPlace& p : inplace) p.earlier = earlierbytes(p.file);
  // A signal waits until the files rewritten in place and the renames are
  // all done (or all taken back), as it waits for the renames alone.
  SignalsHeld held;
  try {
    for (InPlace& p : inplace) {
      p.written = true;
      rewrite(p.file, *p.bytes);
    }
    commitresults(set);
  } catch (const RunStop& stop) {
    std::string left;
    for (InPlace& p : inplace) {
      if (!p.written || !p.file.fp) continue;
      bool back = false;
      if (p.earlier) {
        try {
          rewrite(p.file, *p.earlier);
          back = true;
        } catch (const RunStop&) {
        }
      }
      if (!back) left += (left.empty() ? "" : ", ") + p.file.name;
    }
    if (left.empty()) throw;
    stoprun(stop.status, stop.message + "; left incomplete, its earlier bytes not put back: " + left);
  }
  for (InPlace& p : inplace) closeresult(p.file);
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
  f.pending.append(text);
  f.pending.append("\r\n", 2);
  if (f.first) {
    // A file open for writing alone writes at its end: empty it first, so
    // that the first record lands at its start.
    if (f.writeonly) cut(f, 0);
    // Whatever an older file held behind the first record goes.
    drain(f);
    const off_t end = ftello(f.fp);
    if (end < 0) oserror(f.name, errno);
    cut(f, end);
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
  // A new file must be on the disk before it takes the earlier file's name.
  if (!f.inplace && fsync(fileno(fp)) != 0) {
    const int e = errno;
    std::fclose(fp);
    oserror(f.name, e);
  }
  if (std::fclose(fp) != 0) oserror(f.name, errno);
}

}  // namespace vantorik::detail