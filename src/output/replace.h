// The pieces of a file's replacement that the result sets and the programs
// share: the hidden name a new file takes beside its target, and a whole
// write to a descriptor.
#pragma once

#include <string>
#include <string_view>

namespace vantorik::detail {

// A hidden name beside the target for a new file, told apart by the process
// and the attempt.
std::string tempname(const std::string& target, unsigned attempt);

// Writes all the bytes to a descriptor, through interrupted writes.
bool writeall(int fd, std::string_view bytes);

}  // namespace vantorik::detail