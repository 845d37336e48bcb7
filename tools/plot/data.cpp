// The reading of a site's folder: the inputs through the library's site
// reader, the results through its result-file readers.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

#include "figure.h"

namespace plot {

namespace {

std::string inside(const std::string& folder, const char* name) {
  return folder.empty() || folder == "." ? std::string(name) : folder + "/" + name;
}

// An existing file, whole; it is never created or changed. A file that may be
// left out gives nothing when it is not there.
std::optional<std::string> readfile(const std::string& path, const char* name, bool optional = false) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 && optional && errno == ENOENT) return std::nullopt;
  if (fd < 0) throw vantorik::InputError(vantorik::exit_runtime, std::string(name) + ": cannot open (" + std::strerror(errno) + ")");
  std::string data;
  char block[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      throw vantorik::InputError(vantorik::exit_runtime, std::string(name) + ": cannot read (" + std::strerror(e) + ")");
    }
    if (n == 0) break;
    data.append(block, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return data;
}

std::string foldername(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::absolute(folder.empty() ? "." : folder, ec);
  if (ec) return "";
  std::filesystem::path name = p.filename();
  if (name.empty() || name == ".") name = p.parent_path().filename();
  return name.string();
}

}  // namespace

Inputs readinputs(const std::string& folder) {
  Inputs in;
  in.site = vantorik::read_site(folder.empty() ? "." : folder);
  in.mode = vantorik::read_mode_csv(*readfile(inside(folder, vantorik::files::mode), vantorik::files::mode));
  in.response =
      vantorik::read_response_csv(*readfile(inside(folder, vantorik::files::response), vantorik::files::response));
  // A malformed file of vantorik-rvt is refused like vantorik's: an overlay
  // silently left out would read as a figure of the pull-back alone.
  if (const auto text = readfile(inside(folder, vantorik::files::rvt), vantorik::files::rvt, true))
    in.rvt = vantorik::read_rvt_csv(*text);
  if (const auto text = readfile(inside(folder, vantorik::files::rvt_spectra), vantorik::files::rvt_spectra, true))
    in.rvt_spectra = vantorik::read_rvt_spectra_csv(*text);
  in.name = foldername(folder);
  return in;
}

}  // namespace plot
