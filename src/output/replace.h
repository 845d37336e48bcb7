// Output files of the companion programs, written whole or not at all: the
// bytes go to a new file created exclusively beside the target (a name already
// there, a planted link included, is never opened) and then replace the
// target in one rename.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace vantorik {

// fill writes the file through the descriptor it is given, and returns false
// (errno set) when it cannot. Any failure throws Error with exit status 2,
// naming the target; the temporary file is removed and the target kept.
void replacefile(const std::string& target, const std::function<bool(int)>& fill);
void replacefile(const std::string& target, std::string_view bytes);

// A hidden name beside the target for a new file, told apart by the process
// and the attempt.
std::string tempname(const std::string& target, unsigned attempt);

// Writes all the bytes to a descriptor, through interrupted writes.
bool writeall(int fd, std::string_view bytes);

}  // namespace vantorik
