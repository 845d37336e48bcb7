#include "output/fields.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vantorik::detail {

namespace {

// Powers of ten that a double holds exactly.
constexpr double pow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                            1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int maxpow = 22;

// "00" to "99".
constexpr char pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The d (6 or 7) significant digits of a (finite, above zero), written at
// digits, and the exponent e of the 0.DDD form, when a single multiplication
// or division by an exact power of ten settles them: the scaled value
// y = a * 10^k lies below 10^7, so its one rounding moves it by at most
// 10^7 * 2^-53 (about 1.1e-9), and unless its fraction lies within 1e-7 of
// one half, y rounds to the same integer as the exact product. False for the
// rare value near a tie (exact ties included) or beyond the table of powers;
// the caller then converts exactly.
bool fastdigits(double a, int d, char* digits, int& e) {
  std::uint64_t bits;
  std::memcpy(&bits, &a, sizeof bits);
  const int e2 = static_cast<int>(bits >> 52) - 1023;  // a in [2^e2, 2^(e2+1)) when normal
  // floor(log10(2^e2)): the decimal exponent of a, or one below it.
  const int low = (e2 * 1233) >> 12;
  int k = d - 1 - low;
  double y = 0;
  for (int attempt = 0;; ++attempt) {
    if (k > maxpow || k < -maxpow) return false;
    y = k >= 0 ? a * pow10[k] : a / pow10[-k];
    if (y < pow10[d]) break;
    if (attempt == 1) return false;
    --k;
  }
  if (y < pow10[d - 1]) return false;
  const double whole = std::floor(y);
  const double fraction = y - whole;  // exact: both are multiples of y's last place
  if (std::fabs(fraction - 0.5) < 1e-7) return false;
  std::uint32_t n = static_cast<std::uint32_t>(whole) + (fraction > 0.5 ? 1u : 0u);
  if (n == static_cast<std::uint32_t>(pow10[d])) {  // rounding carried into a new place
    n /= 10;
    --k;
  }
  // The digits in pairs, from two independent halves.
  const std::uint32_t high = n / 10000;
  const std::uint32_t low4 = n % 10000;
  char* q = digits + d - 4;
  std::memcpy(q, pairs + 2 * (low4 / 100), 2);
  std::memcpy(q + 2, pairs + 2 * (low4 % 100), 2);
  if (d == 7) {
    digits[0] = static_cast<char>('0' + high / 100);
    std::memcpy(digits + 1, pairs + 2 * (high % 100), 2);
  } else {
    std::memcpy(digits, pairs + 2 * high, 2);
  }
  e = d - k;
  return true;
}

// The same digits and exponent from the library's exact conversion.
void exactdigits(double a, int d, char* digits, int& e) {
  // d.ddddde±xx, correctly rounded from the exact binary value.
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, d - 1);
  digits[0] = buf[0];
  std::memcpy(digits + 1, buf + 2, static_cast<std::size_t>(d - 1));
  const char* p = buf + d + 2;  // the exponent's sign
  const bool eneg = *p == '-';
  int magnitude = 0;
  for (++p; p < res.ptr; ++p) magnitude = magnitude * 10 + (*p - '0');
  // 0.DDD form: one more than the exponent of the D.DD form.
  e = (eneg ? -magnitude : magnitude) + 1;
}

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

  // Everything in front of the digits: blanks, the sign, an optional zero and
  // the point. The digits then go straight into their place in the field.
  int room = sci_width - (d + 5) - (negative ? 1 : 0);
  char* p = out;
  const bool zero = room > 0;
  if (zero) --room;
  for (int i = 0; i < room; ++i) *p++ = ' ';
  if (negative) *p++ = '-';
  if (zero) *p++ = '0';
  *p++ = '.';

  int e = 0;
  if (x == 0) {
    std::memset(p, '0', static_cast<std::size_t>(d));
  } else if (!fastdigits(std::fabs(x), d, p, e)) {
    exactdigits(std::fabs(x), d, p, e);
  }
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

}  // namespace vantorik::detail