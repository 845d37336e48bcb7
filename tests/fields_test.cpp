// The fixed-width number fields of the result files: exact bytes for the
// values that exercise rounding, carries, the exponent forms and the special
// values, and a check of many random doubles against printf's rounding.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "output/fields.h"
#include "testutil.h"

using namespace vantorik;

using namespace vantorik::detail;

TEST(ScientificField, KnownValues) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* why;
    double x;
    const char* six;
    const char* seven;
  } cases[] = {
      {"plain value", 12.5, " 0.125000E+02", "0.1250000E+02"},
      {"negative: the 7-digit field drops its zero", -12.5, "-0.125000E+02", "-.1250000E+02"},
      {"zero has the exponent 0 and a plus sign", 0.0, " 0.000000E+00", "0.0000000E+00"},
      {"negative zero keeps its sign", -0.0, "-0.000000E+00", "-.0000000E+00"},
      {"value below 1", 0.4, " 0.400000E+00", "0.4000000E+00"},
      {"negative exponent", 0.001, " 0.100000E-02", "0.1000000E-02"},
      {"rounding carries into a new leading place", 9.9999996, " 0.100000E+02", "0.1000000E+02"},
      {"exact tie at 6 digits goes to the even digit 2", 12345.25, " 0.123452E+05", "0.1234525E+05"},
      {"exact tie at 6 digits goes to the even digit 8", 12345.75, " 0.123458E+05", "0.1234575E+05"},
      {"exact tie at 6 digits, kept digit already even", 123456.5, " 0.123456E+06", "0.1234565E+06"},
      {"stored slightly below the written decimal", 99999.95, " 0.999999E+05", "0.9999995E+05"},
      {"three-digit exponent drops the E", 1e99, " 0.100000+100", "0.1000000+100"},
      {"exponent -99 still has two digits", 1e-100, " 0.100000E-99", "0.1000000E-99"},
      {"largest double", DBL_MAX, " 0.179769+309", "0.1797693+309"},
      {"largest double, negative", -DBL_MAX, "-0.179769+309", "-.1797693+309"},
      {"smallest subnormal", std::numeric_limits<double>::denorm_min(), " 0.494066-323", "0.4940656-323"},
      {"smallest subnormal, negative", -std::numeric_limits<double>::denorm_min(), "-0.494066-323", "-.4940656-323"},
      {"exponent exactly 99", 0.5e99, " 0.500000E+99", "0.5000000E+99"},
      {"exponent exactly 100", 0.5e100, " 0.500000+100", "0.5000000+100"},
      {"exponent exactly -100 ", 0.5e-100, " 0.500000-100", "0.5000000-100"},
      {"carry across a exponent form change", 9.9999999e98, " 0.100000+100", "0.1000000+100"},
      {"NaN", nan, "          NaN", "          NaN"},
      {"NaN with the sign bit set", -nan, "          NaN", "          NaN"},
      {"positive infinity", inf, "     Infinity", "     Infinity"},
      {"negative infinity", -inf, "    -Infinity", "    -Infinity"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(sci13_6(c.x), c.six);
    EXPECT_EQ(sci13_7(c.x), c.seven);
    // The writing form puts exactly 13 characters and touches nothing behind them.
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    sci13_6(buf, c.x);
    EXPECT_EQ(std::string(buf, 16), std::string(c.six) + "###");
    std::memset(buf, '#', sizeof buf);
    sci13_7(buf, c.x);
    EXPECT_EQ(std::string(buf, 16), std::string(c.seven) + "###");
  }
}

TEST(IntegerField, KnownValues) {
  struct Case {
    const char* why;
    std::int32_t n;
    const char* blank;
    const char* zero;
  } cases[] = {
      {"one digit", 1, "  1", "001"},
      {"two digits", 12, " 12", "012"},
      {"widest that fits", 999, "999", "999"},
      {"one too wide", 1000, "***", "***"},
      {"negative: no room for zero padding", -5, " -5", "***"},
      {"zero", 0, "  0", "000"},
      {"most negative that fits", -99, "-99", "***"},
      {"one too negative", -100, "***", "***"},
      {"most negative 32-bit value", INT32_MIN, "***", "***"},
      {"largest 32-bit value", INT32_MAX, "***", "***"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(int3(c.n), c.blank);
    EXPECT_EQ(int3z(c.n), c.zero);
    char buf[5] = {'#', '#', '#', '#', '#'};
    int3(buf, c.n);
    EXPECT_EQ(std::string(buf, 5), std::string(c.blank) + "##");
    int3z(buf, c.n);
    EXPECT_EQ(std::string(buf, 5), std::string(c.zero) + "##");
  }
}

namespace {

// The digits and the exponent of the d.ddd form that a field shows, read back
// from its text ("-.1234567E-05" gives "1234567" and -6).
bool fielddigits(const std::string& field, std::string& digits, int& exponent, bool& negative) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  negative = i < field.size() && field[i] == '-';
  if (negative) ++i;
  if (i < field.size() && field[i] == '0') ++i;
  if (i >= field.size() || field[i] != '.') return false;
  ++i;
  digits.clear();
  while (i < field.size() && field[i] >= '0' && field[i] <= '9') digits += field[i++];
  std::string rest = field.substr(i);
  if (rest.size() != 4) return false;
  if (rest[0] == 'E') rest = rest.substr(1);
  exponent = std::stoi(rest) - 1;
  return true;
}

// Random doubles of every magnitude, and values that lie exactly halfway
// between two candidates at 6 or 7 digits.
double randomvalue(std::mt19937_64& rng, int kind) {
  switch (kind) {
    case 0: {
      double x;
      std::uint64_t bits = rng();
      std::memcpy(&x, &bits, sizeof x);
      return x;
    }
    case 1:  // 7 significant digits ending in 5: a tie for the 6-digit field
      return static_cast<double>(1000000 + rng() % 900000) * 10 + 5;
    case 2:  // 7 digits and a half: a tie for the 7-digit field
      return static_cast<double>(1000000 + rng() % 9000000) + 0.5;
    case 3:  // everyday magnitudes
      return std::ldexp(static_cast<double>(rng() >> 11), -53) * std::pow(10.0, static_cast<int>(rng() % 13) - 6);
    case 4:  // ties scaled by a power of two: still exact ties in decimal
      return (static_cast<double>(100000 + rng() % 900000) + 0.5) / 1024.0;
    case 5: {  // decimals at or next to a tie, and next to a power of ten, at any scale
      static const char* tails[] = {"5", "49999999", "50000001", "4999999999999", "5000000000001"};
      const std::string mantissa = std::to_string(1000000 + rng() % 9000000) + tails[rng() % 5];
      const std::string text = (rng() % 4 ? mantissa : "9999999" + std::string(tails[rng() % 5])) + "e" +
                               std::to_string(static_cast<int>(rng() % 80) - 50);
      return std::strtod(text.c_str(), nullptr);
    }
    default:  // small integers and simple fractions, the common case of a result file
      return static_cast<double>(rng() % 2000000) / static_cast<double>(1 + rng() % 64);
  }
}

}  // namespace

TEST(ScientificField, RandomValuesRoundLikePrintf) {
  std::mt19937_64 rng(5150);
  for (int n = 0; n < 40000; ++n) {
    double x = randomvalue(rng, n % 7);
    if (n % 2) x = -x;
    const std::string six = sci13_6(x);
    const std::string seven = sci13_7(x);
    ASSERT_EQ(six.size(), 13u);
    ASSERT_EQ(seven.size(), 13u);
    if (!std::isfinite(x) || x == 0) continue;
    struct {
      const std::string& field;
      int precision;
    } forms[] = {{six, 5}, {seven, 6}};
    for (const auto& form : forms) {
      char want[40];
      std::snprintf(want, sizeof want, "%.*e", form.precision, x);
      std::string digits;
      int exponent = 0;
      bool negative = false;
      ASSERT_TRUE(fielddigits(form.field, digits, exponent, negative)) << form.field;
      // "-d.ddddde+xx" rebuilt from the field must equal printf's text.
      char back[40];
      std::snprintf(back, sizeof back, "%s%c.%se%c%02d", negative ? "-" : "", digits[0], digits.c_str() + 1,
                    exponent < 0 ? '-' : '+', std::abs(exponent));
      ASSERT_STREQ(back, want) << "field \"" << form.field << "\"";
    }
  }
}
