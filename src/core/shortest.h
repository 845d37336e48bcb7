// A number in the words of a message: as short as it reads back exactly.
// Every layer's messages name values this way, the column's refusals too.
#pragma once

#include <charconv>
#include <cmath>
#include <string>

namespace vantorik::detail {

// "0.05", "-3", "nan", "inf".
inline std::string shortest(double v) {
  if (std::isnan(v)) return "nan";
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  return std::string(buf, end);
}

}  // namespace vantorik::detail
