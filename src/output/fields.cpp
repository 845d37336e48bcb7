#include "output/fields.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace vantorik {

namespace {

void sci(char* out, double x, int d) {
  if (std::isnan(x)) {
    std::memcpy(out, "          NaN", 13);
    return;
  }
  if (std::isinf(x)) {
    std::memcpy(out, x > 0 ? "     Infinity" : "    -Infinity", 13);
    return;
  }
  const bool negative = std::signbit(x);
  char digits[8];
  int e = 0;
  if (x == 0) {
    std::memset(digits, '0', static_cast<std::size_t>(d));
  } else {
    // d.ddddde±xx, correctly rounded from the exact binary value.
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, d - 1);
    (void)res;
    digits[0] = buf[0];
    std::memcpy(digits + 1, buf + 2, static_cast<std::size_t>(d - 1));
    const char* p = buf + d + 2;  // the exponent's sign
    const bool eneg = *p == '-';
    int magnitude = 0;
    for (++p; p < res.ptr; ++p) magnitude = magnitude * 10 + (*p - '0');
    // 0.DDD form: one more than the exponent of the D.DD form.
    e = (eneg ? -magnitude : magnitude) + 1;
  }

  int room = sci_width - (d + 5) - (negative ? 1 : 0);
  char* p = out;
  const bool zero = room > 0;
  if (zero) --room;
  for (int i = 0; i < room; ++i) *p++ = ' ';
  if (negative) *p++ = '-';
  if (zero) *p++ = '0';
  *p++ = '.';
  std::memcpy(p, digits, static_cast<std::size_t>(d));
  p += d;
  const int ae = e < 0 ? -e : e;
  if (ae <= 99) {
    *p++ = 'E';
    *p++ = e < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + ae / 10);
    *p++ = static_cast<char>('0' + ae % 10);
  } else {
    *p++ = e < 0 ? '-' : '+';
    *p++ = static_cast<char>('0' + ae / 100);
    *p++ = static_cast<char>('0' + ae / 10 % 10);
    *p++ = static_cast<char>('0' + ae % 10);
  }
}

void intfield(char* out, std::int32_t n, char pad) {
  char buf[16];
  const std::int64_t v = n;
  const std::int64_t mag = v < 0 ? -v : v;
  auto res = std::to_chars(buf, buf + sizeof buf, mag);
  int len = static_cast<int>(res.ptr - buf);
  const int digits = (pad == '0' && len < 3) ? 3 : len;
  const int need = digits + (v < 0 ? 1 : 0);
  if (need > 3) {
    std::memcpy(out, "***", 3);
    return;
  }
  char* p = out;
  if (pad == '0') {
    if (v < 0) *p++ = '-';
    for (int i = len; i < digits; ++i) *p++ = '0';
  } else {
    for (int i = need; i < 3; ++i) *p++ = ' ';
    if (v < 0) *p++ = '-';
  }
  std::memcpy(p, buf, static_cast<std::size_t>(len));
}

}  // namespace

void sci13_6(char* out, double x) { sci(out, x, 6); }
void sci13_7(char* out, double x) { sci(out, x, 7); }
void int3(char* out, std::int32_t n) { intfield(out, n, ' '); }
void int3z(char* out, std::int32_t n) { intfield(out, n, '0'); }

std::string sci13_6(double x) {
  std::string s(13, ' ');
  sci13_6(s.data(), x);
  return s;
}
std::string sci13_7(double x) {
  std::string s(13, ' ');
  sci13_7(s.data(), x);
  return s;
}
std::string int3(std::int32_t n) {
  std::string s(3, ' ');
  int3(s.data(), n);
  return s;
}
std::string int3z(std::int32_t n) {
  std::string s(3, ' ');
  int3z(s.data(), n);
  return s;
}

}  // namespace vantorik
