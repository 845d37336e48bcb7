// The fixed-width number fields of the result files. Numbers are correctly
// rounded from the exact double, ties to even.
#pragma once

#include <cstdint>
#include <string>

namespace vantorik::detail {

inline constexpr int sci_width = 13;

// Scientific fields, 13 characters: 0.DDDDDD (6 digits) or 0.DDDDDDD
// (7 digits) with a 4-character exponent part (E+dd, or +ddd / -ddd beyond
// two digits). Write exactly 13 characters at out.
void sci13_6(char* out, double x);
void sci13_7(char* out, double x);

// Integer fields, 3 characters: blank-padded, or zero-padded; three asterisks
// when the number does not fit.
void int3(char* out, std::int32_t n);
void int3z(char* out, std::int32_t n);

std::string sci13_6(double x);
std::string sci13_7(double x);
std::string int3(std::int32_t n);
std::string int3z(std::int32_t n);

}  // namespace vantorik::detail