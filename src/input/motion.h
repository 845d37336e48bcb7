// The reader of recorded acceleration time series: the PEER NGA ".AT2" form,
// a two-column file of time and acceleration, and a one-column file of
// accelerations at a step given beside it. The text is taken a line at a
// time, so that a file of too many values is refused before it is read whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The most values a record may hold.
inline constexpr std::int64_t max_record_values = 100'000'000;

// The most values stored ahead of their coming, on the header's word.
inline constexpr std::int64_t reserved_values = 1 << 20;

// The longest line a record's file may hold, in bytes: a hundred thousand
// values and more in a line of text.
inline constexpr std::size_t longest_line = std::size_t(1) << 24;

// Standard gravity: an ".AT2" record is in g, the site's files in m and m/s^2.
inline constexpr double standard_gravity = 9.80665;

// The unit the consoles give an acceleration, with its leading blank: a
// record in g is read in m/s^2 (a scale on it scales the motion), the site
// then in m; any other record is in its own units, which must be the site's;
// without a record (null) the accelerations are the design spectrum's.
inline const char* accelerationunit(bool record, bool in_g) {
  return !record ? " (S_AG.csv's units)" : in_g ? " m/s\u00b2" : " (the record's units)";
}

// The largest acceleration a scaled record may hold, in m/s^2: beyond any
// ground motion by some thirty orders, and low enough that the analysis's
// transforms, sums and squares of a record of the most values stay finite.
// A value beyond it is a wrong scale or units, or not an acceleration.
inline constexpr double largest_acceleration = 1e30;

// The record's lines as they come, then the record. Every fault throws
// InputError (status 2) naming the record, the line and the cause.
class MotionParser {
 public:
  MotionParser(std::string name, const MotionOptions& options);
  void line(std::string_view text);  // one line, without its line feed
  Record finish();

 private:
  [[noreturn]] void fault(const std::string& what, const std::string& cause = {}) const;
  // A value of the line that is not one the record takes.
  [[noreturn]] void badvalue(const char* what, int position, std::string_view token) const;
  void header(std::string_view text);
  void values(std::string_view text);
  void pair(std::string_view text);
  void add(double v, std::string_view token, int position);
  double unitsfactor() const;  // the scale of a record given none, once its form and units are known

  std::string name_;
  MotionOptions options_;
  Record::Format format_ = Record::Format::one_column;
  bool decided_ = false;     // the form is known
  std::int64_t line_ = 0;
  std::int64_t npts_ = -1;   // the header's count (AT2)
  double dt_ = 0;
  std::int64_t headerline_ = 0;  // the line of NPTS, once found
  std::string units_;        // the AT2 units line
  std::vector<double> acc_;
  double t0_ = 0, tlast_ = 0, step_ = 0;
  std::int64_t firstdata_ = 0;  // line of the first value
  double peak_ = 0;             // the largest value as read, unscaled
  std::int64_t peakline_ = 0;   // its line, and its place there
  int peakposition_ = 0;
  std::string peaktoken_;
};

}  // namespace vantorik::detail
