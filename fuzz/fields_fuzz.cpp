// Fuzz target of the number fields: every double (its eight bytes taken from
// the input) must give the same 13 characters as a field built from the C
// library's correctly rounded %e conversion. Guards the fast formatting path
// against the plain one.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "output/fields.h"

namespace {

std::string reference(double x, int d) {
  if (std::isnan(x)) return "          NaN";
  if (std::isinf(x)) return x > 0 ? "     Infinity" : "    -Infinity";
  const bool negative = std::signbit(x);
  std::string digits;
  int e = 0;
  if (x == 0) {
    digits.assign(static_cast<std::size_t>(d), '0');
  } else {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", d - 1, std::fabs(x));
    digits = buf[0];
    digits.append(buf + 2, static_cast<std::size_t>(d - 1));
    e = std::atoi(buf + d + 2) + 1;
  }
  char exp[16];
  if (std::abs(e) <= 99)
    std::snprintf(exp, sizeof exp, "E%c%02d", e < 0 ? '-' : '+', std::abs(e));
  else
    std::snprintf(exp, sizeof exp, "%c%03d", e < 0 ? '-' : '+', std::abs(e));
  std::string body = "." + digits + exp;
  if (body.size() + negative < 13) body = "0" + body;
  if (negative) body = "-" + body;
  return std::string(13 - body.size(), ' ') + body;
}

void check(double x, int d) {
  char got[13];
  if (d == 6)
    vantorik::detail::sci13_6(got, x);
  else
    vantorik::detail::sci13_7(got, x);
  const std::string want = reference(x, d);
  if (std::string(got, 13) != want) {
    std::fprintf(stderr, "fields_fuzz: %a with %d digits: got \"%.13s\", want \"%s\"\n", x, d, got, want.c_str());
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + 8 <= size; at += 8) {
    double x;
    std::memcpy(&x, data + at, 8);
    check(x, 6);
    check(x, 7);
    // The same bits moved into the range of everyday results (about 1e-18
    // to 1e28), where the fields take their fast path.
    std::uint64_t bits;
    std::memcpy(&bits, &x, 8);
    const int shift = static_cast<int>(bits >> 52 & 0x7ff) % 156 - 60;
    const double y = std::ldexp(1.0 + static_cast<double>(bits & 0xfffffffffffffULL) * 0x1p-52, shift);
    check(y, 6);
    check(y, 7);
  }
  for (std::size_t at = 0; at + 4 <= size && at < 64; at += 4) {
    std::int32_t n;
    std::memcpy(&n, data + at, 4);
    char a[3], z[3];
    vantorik::detail::int3(a, n);
    vantorik::detail::int3z(z, n);
    char want[16];
    std::snprintf(want, sizeof want, "%3d", n);
    if (std::strlen(want) > 3) std::memcpy(want, "***", 4);
    if (std::memcmp(a, want, 3) != 0) std::abort();
    std::snprintf(want, sizeof want, "%03d", n);
    if (n < 0 || std::strlen(want) > 3) std::memcpy(want, "***", 4);
    if (std::memcmp(z, want, 3) != 0) std::abort();
  }
  return 0;
}
