#include "input/motion.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "core/diagnostic.h"
#include "input/reader.h"

namespace vantorik {

using namespace detail;

namespace detail {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string uppercase(std::string_view t) {
  std::string s(t);
  for (char& c : s) c = upper(c);
  return s;
}

bool separator(char c) { return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '\r' || c == '='; }

// The fields of a line between blanks, tabs, commas and semicolons.
template <class Each>
void fields(std::string_view t, Each&& each) {
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && separator(t[i])) ++i;
    std::size_t j = i;
    while (j < t.size() && !separator(t[j])) ++j;
    if (j > i) each(t.substr(i, j - i));
    i = j;
  }
}

bool startsword(std::string_view t) {
  const std::size_t i = t.find_first_not_of(" \t\r");
  if (i == std::string_view::npos) return false;
  const char c = upper(t[i]);
  return (c >= 'A' && c <= 'Z') || c == '#' || c == '"' || static_cast<unsigned char>(c) >= 0x80;
}

bool blank(std::string_view t) { return t.find_first_not_of(" \t\r,;") == std::string_view::npos; }

bool endswithat2(std::string_view name) {
  return name.size() >= 4 && uppercase(name.substr(name.size() - 4)) == ".AT2";
}

std::string number(double x) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.9g", x);
  return buf;
}

}  // namespace

MotionParser::MotionParser(std::string name, const MotionOptions& options)
    : name_(std::move(name)), options_(options) {
  if (options.dt && !(std::isfinite(*options.dt) && *options.dt > 0))
    throw std::invalid_argument("motion: the step must be a number above 0 s");
  if (options.scale && !std::isfinite(*options.scale))
    throw std::invalid_argument("motion: the scale factor must be a finite number");
  if (options.pga && !(std::isfinite(*options.pga) && *options.pga > 0))
    throw std::invalid_argument("motion: the peak acceleration must be a number above 0");
  if (options.pga && *options.pga > largest_acceleration)
    throw std::invalid_argument("motion: the peak acceleration " + number(*options.pga) + " is beyond the " +
                                number(largest_acceleration) + " m/s^2 a record may reach");
  if (options.scale && options.pga) throw std::invalid_argument("motion: give a scale factor or a peak, not both");
  if (endswithat2(name_)) {
    format_ = Record::Format::at2;
    decided_ = true;
  }
}

void MotionParser::fault(const std::string& what, const std::string& cause) const {
  throw InputError(exit_runtime, render({.file = name_, .line = line_, .what = what, .cause = cause}));
}

void MotionParser::badvalue(const char* what, int position, std::string_view token) const {
  throw InputError(exit_runtime, render({.file = name_,
                                         .line = line_,
                                         .what = what,
                                         .value = static_cast<std::size_t>(position),
                                         .text = token}));
}

void MotionParser::line(std::string_view text) {
  if (++line_ % 4096 == 0) interruption_point();
  if (!decided_) {
    if (line_ == 1 && uppercase(text).find("PEER") != std::string::npos) {
      format_ = Record::Format::at2;
      decided_ = true;
    } else if (blank(text) || (acc_.empty() && startsword(text))) {
      return;  // a title or a comment before the first value
    } else {
      int count = 0;
      fields(text, [&](std::string_view) { ++count; });
      format_ = count == 2 ? Record::Format::two_column : Record::Format::one_column;
      if (count > 2) fault("expected one value (acceleration) or two (time, acceleration) a line, found " +
                               std::to_string(count),
                           "more columns than time and acceleration, or a decimal comma (0,01 for 0.01)");
      decided_ = true;
    }
  }
  if (format_ == Record::Format::at2) {
    if (headerline_ == 0)
      header(text);
    else
      values(text);
  } else if (format_ == Record::Format::two_column) {
    pair(text);
  } else {
    values(text);
  }
}

// The header of an ".AT2" record: a title, the event and station, a units
// line, then the count and the step, in one of the forms the records carry:
// "NPTS= 4096, DT= .0100 SEC", "NPTS=4096 DT=0.01", or the numbers first
// and their names after ("4096    0.0100    NPTS, DT").
void MotionParser::header(std::string_view text) {
  const std::string up = uppercase(text);
  if (line_ == 3) units_ = up;
  if (up.find("NPTS") == std::string::npos) {
    if (line_ >= 4)
      fault("expected the count and step of the record (NPTS= n, DT= step) on the fourth line",
            line_ == 4 ? "not a PEER NGA .AT2 record, or its header is missing a line" : "");
    return;
  }
  std::vector<std::string> words;
  std::vector<double> numbers;
  std::vector<std::string> names;  // the names in order, for the numbers-first form
  int npts_at = -1, dt_at = -1;    // the word after which each number stands, key=value form
  fields(up, [&](std::string_view f) { words.emplace_back(f); });
  // A step may carry its unit without a blank: "DT=.0100SEC".
  const auto numeric = [](std::string_view w, double& v) {
    for (std::string_view unit : {"", "SEC", "S"})
      if (w.size() > unit.size() && w.substr(w.size() - unit.size()) == unit &&
          parsereal(w.substr(0, w.size() - unit.size()), v))
        return true;
    return false;
  };
  for (std::size_t i = 0; i < words.size(); ++i) {
    double v;
    if (numeric(words[i], v)) {
      numbers.push_back(v);
      if (i > 0 && words[i - 1] == "NPTS") npts_at = static_cast<int>(numbers.size()) - 1;
      if (i > 0 && words[i - 1] == "DT") dt_at = static_cast<int>(numbers.size()) - 1;
    } else if (words[i] == "NPTS" || words[i] == "DT") {
      names.push_back(words[i]);
    }
  }
  double npts = NAN;
  if (npts_at >= 0 && dt_at >= 0) {
    npts = numbers[static_cast<std::size_t>(npts_at)];
    dt_ = numbers[static_cast<std::size_t>(dt_at)];
  } else if (numbers.size() >= 2 && names.size() == 2) {
    const bool npts_first = names[0] == "NPTS";
    npts = numbers[npts_first ? 0 : 1];
    dt_ = numbers[npts_first ? 1 : 0];
  } else {
    throw InputError(exit_runtime, render({.file = name_,
                                           .line = line_,
                                           .what = "bad header line",
                                           .text = text,
                                           .allowed = "the count and the step of the record (NPTS= n, DT= step)",
                                           .cause = names.size() < 2 ? "DT missing" : ""}));
  }
  if (!(npts >= 1) || npts != std::floor(npts))
    fault("NPTS must be a whole number of 1 or more, found " + number(npts));
  if (npts > static_cast<double>(max_record_values))
    fault("NPTS= " + number(npts) + " is more than the " + std::to_string(max_record_values) +
          " values a record may hold");
  if (!(std::isfinite(dt_) && dt_ > 0)) fault("DT must be a number above 0 s, found " + number(dt_));
  if (options_.dt) fault("--dt is for a one-column record: this record gives its step (DT= " + number(dt_) + ")");
  npts_ = static_cast<std::int64_t>(npts);
  headerline_ = line_;
  // The count is a claim until the values come: a short file claiming a
  // hundred million values is refused for its count, not for the memory a
  // store of that size would ask for at once.
  acc_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(npts_, reserved_values)));
}

void MotionParser::add(double v, std::string_view token, int position) {
  if (!std::isfinite(v))
    badvalue("not a finite number", position, token);
  if (static_cast<std::int64_t>(acc_.size()) >= max_record_values)
    fault("more than " + std::to_string(max_record_values) + " values: a record may hold no more");
  if (npts_ >= 0 && static_cast<std::int64_t>(acc_.size()) >= npts_)
    fault("more values than the header's NPTS= " + std::to_string(npts_),
          "a wrong NPTS, or two records in one file");
  // The scale is known before the values unless the record is scaled to a
  // peak: each value is checked as it comes, on its own line.
  if (!options_.pga) {
    const double scale = options_.scale ? *options_.scale : unitsfactor();
    if (!(std::fabs(v * scale) <= largest_acceleration))
      throw InputError(exit_runtime,
                       render({.file = name_,
                               .line = line_,
                               .what = "an acceleration of " + number(v * scale) + " m/s^2 (times the scale " +
                                       number(scale) + "), beyond the " + number(largest_acceleration) +
                                       " a record may reach,",
                               .value = static_cast<std::size_t>(position),
                               .text = token,
                               .cause = options_.scale ? "a wrong scale factor"
                                                       : "a value in other units, or not an acceleration record"}));
  }
  if (std::fabs(v) > peak_) {
    peak_ = std::fabs(v);
    peakline_ = line_;
    peakposition_ = position;
    peaktoken_ = token;
  }
  if (acc_.empty()) firstdata_ = line_;
  acc_.push_back(v);
}

double MotionParser::unitsfactor() const {
  if (format_ != Record::Format::at2) return 1.0;
  // An ".AT2" record is in g; the few in cm/s^2 say so on their units line.
  bool gal = false;  // cm/s^2 by its name
  fields(units_, [&](std::string_view w) { gal = gal || w == "GAL" || w == "GALS"; });
  return units_.find("CM/S") == std::string::npos && !gal ? standard_gravity : 0.01;
}

void MotionParser::values(std::string_view text) {
  int position = 0;
  fields(text, [&](std::string_view f) {
    ++position;
    double v;
    if (!parsereal(f, v))
      badvalue("bad real number", position, f);
    add(v, f, position);
  });
  if (format_ == Record::Format::one_column && position > 1)
    fault("expected one value a line, found " + std::to_string(position), "a two-column file with a line of more");
}

void MotionParser::pair(std::string_view text) {
  if (blank(text)) return;
  double v[2];
  int count = 0;
  fields(text, [&](std::string_view f) {
    ++count;
    if (count > 2) return;
    if (!parsereal(f, v[count - 1]))
      badvalue("bad real number", count, f);
    if (count == 1 && !std::isfinite(v[0]))
      badvalue("a time that is not a finite number", 1, f);
    if (count == 2) add(v[1], f, 2);
  });
  if (count != 2) fault("expected two values (time, acceleration), found " + std::to_string(count));
  if (options_.dt) {
    const bool comma = text.find(',') != std::string_view::npos && text.find('.') == std::string_view::npos;
    fault("--dt is for a one-column record: this record gives its times",
          comma ? "a one-column record with a decimal comma (0,01 for 0.01), read as two columns" : "");
  }
  const double t = v[0];
  const std::size_t i = acc_.size() - 1;
  if (i == 0) {
    t0_ = t;
  } else if (i == 1) {
    step_ = t - t0_;
    if (!(step_ > 0)) fault("the times must increase: " + number(t) + " after " + number(t0_));
  } else {
    // The times are written to a few digits: each step may differ from the
    // first by its rounding, but the times must not drift from the grid.
    const double expected = t0_ + static_cast<double>(i) * step_;
    const double thisstep = t - tlast_;
    if (std::fabs(thisstep - step_) > 0.01 * step_ || std::fabs(t - expected) > 0.01 * step_ * std::sqrt(double(i)) + 1e-6 * step_)
      fault("the time step is not uniform: " + number(t) + " after " + number(tlast_) + " (a step of " +
                number(thisstep) + " s where the first was " + number(step_) + " s)",
            "a record with gaps or resampled in parts; the analysis needs a uniform step");
  }
  tlast_ = t;
}

Record MotionParser::finish() {
  if (line_ == 0)
    throw InputError(exit_runtime, render({.file = name_, .what = "the file is empty", .allowed = "a record"}));
  Record r;
  r.name = name_;
  r.format = format_;
  if (format_ == Record::Format::at2) {
    if (headerline_ == 0) fault("no NPTS in the header: expected \"NPTS= n, DT= step\" on the fourth line");
    if (static_cast<std::int64_t>(acc_.size()) != npts_)
      fault("the header's NPTS= " + std::to_string(npts_) + " but the file holds " + std::to_string(acc_.size()) +
                " values",
            "a record cut short, or a wrong NPTS");
    r.dt = dt_;
    r.in_g = unitsfactor() == standard_gravity;
  } else if (format_ == Record::Format::two_column) {
    if (acc_.size() < 2) fault("a two-column record needs two rows or more to give its step");
    r.dt = (tlast_ - t0_) / static_cast<double>(acc_.size() - 1);
  } else {
    if (acc_.empty()) fault("no values in the file's " + std::to_string(line_) + (line_ == 1 ? " line" : " lines"),
                            "only title, comment or blank lines");
    if (!options_.dt)
      throw InputError(exit_runtime, render({.file = name_, .what = "a one-column record needs its step (--dt)"}));
    r.dt = *options_.dt;
  }
  const double peak = peak_;
  if (options_.pga) {
    if (!(peak > 0)) fault("a record of zeros cannot be scaled to a peak acceleration");
    r.scale = *options_.pga / peak;
    // A peak too small for the factor to be a number: named on its line.
    if (!std::isfinite(r.scale))
      throw InputError(exit_runtime,
                       render({.file = name_,
                               .line = peakline_,
                               .what = "a peak too small to be scaled to the peak acceleration " +
                                       number(*options_.pga) + " (the factor is beyond the largest number)",
                               .value = static_cast<std::size_t>(peakposition_),
                               .text = peaktoken_}));
  } else if (options_.scale) {
    r.scale = *options_.scale;
  } else {
    r.scale = unitsfactor();
  }
  for (double& a : acc_) a *= r.scale;
  r.peak = peak * std::fabs(r.scale);
  r.acceleration = std::move(acc_);
  return r;
}

}  // namespace detail

namespace detail {

namespace {

// A record's bytes cut into lines, block by block: LF, CR LF and a CR alone
// each end a line, so that a record saved with CR alone (old Mac tools) is
// read line by line, not as one line whose numbers come from the title. A
// line is held whole only up to longest_line: a file without line ends (a
// binary file, a device) is refused at that length, not read to its end.
class LineCutter {
 public:
  LineCutter(const std::string& name, MotionParser& parser) : name_(name), parser_(parser) {}
  void block(std::string_view rest) {
    while (!rest.empty()) {
      // The LF of a CR LF split between two blocks.
      if (cr_ && rest.front() == '\n') rest.remove_prefix(1);
      cr_ = false;
      const std::size_t end = rest.find_first_of("\r\n");
      text_.append(rest.substr(0, end));
      if (text_.size() > longest_line)
        throw InputError(exit_runtime,
                         render({.file = name_,
                                 .line = lines_ + 1,
                                 .what = "a line of more than " + std::to_string(longest_line) + " bytes",
                                 .cause = "not a text record"}));
      if (end == std::string_view::npos) return;
      cr_ = rest[end] == '\r';
      line();
      rest.remove_prefix(end + 1);
    }
  }
  // The last line, when no line end closes it.
  void finish() {
    if (!text_.empty()) line();
  }

 private:
  void line() {
    std::string_view t = text_;
    if (lines_++ == 0 && t.substr(0, 3) == "\xEF\xBB\xBF") t.remove_prefix(3);
    parser_.line(t);
    text_.clear();
  }
  const std::string& name_;
  MotionParser& parser_;
  std::string text_;
  std::int64_t lines_ = 0;
  bool cr_ = false;  // the last line ended with CR: an LF next is part of its end
};

}  // namespace

}  // namespace detail

Record parse_motion(std::string_view bytes, const std::string& name, const MotionOptions& options) {
  detail::MotionParser p(name, options);
  detail::LineCutter lines(name, p);
  lines.block(bytes);
  lines.finish();
  return p.finish();
}

Record read_motion(const std::string& path, const MotionOptions& options) {
  detail::MotionParser p(path, options);
  std::FILE* fp = std::fopen(path.c_str(), "rb");
  if (!fp)
    throw InputError(exit_runtime,
                     render({.file = path, .what = "cannot open the record (" + std::string(std::strerror(errno)) + ")"}));
  struct Closer {
    std::FILE* fp;
    ~Closer() { std::fclose(fp); }
  } closer{fp};
  detail::LineCutter lines(path, p);
  std::vector<char> block(1 << 16);
  for (std::size_t n; (n = std::fread(block.data(), 1, block.size(), fp)) > 0;) lines.block({block.data(), n});
  if (std::ferror(fp))
    throw InputError(exit_runtime,
                     render({.file = path, .what = "cannot read the record: " + std::string(std::strerror(errno))}));
  lines.finish();
  return p.finish();
}

std::string record_console(const Record& r) {
  const char* form = r.format == Record::Format::at2          ? "PEER NGA .AT2"
                     : r.format == Record::Format::two_column ? "time and acceleration"
                                                              : "one column";
  char buf[512];
  // The name goes in whole, however deep its folder: a buffer would cut it
  // and the line's end with it.
  std::snprintf(buf, sizeof buf, " (%s): %zu values at %g s, %.2f s\n", form, r.acceleration.size(), r.dt,
                r.dt * static_cast<double>(r.acceleration.size()));
  std::string out = "record          " + r.name + buf;
  if (r.in_g && r.scale == detail::standard_gravity)
    std::snprintf(buf, sizeof buf, "scale           %.5f: the record is in g, the site in m/s^2\n", r.scale);
  else if (r.format == Record::Format::at2 && !r.in_g && r.scale == 0.01)
    std::snprintf(buf, sizeof buf, "scale           0.01: the record is in cm/s^2, the site in m/s^2\n");
  else
    std::snprintf(buf, sizeof buf, "scale           %.6g%s\n", r.scale, r.in_g ? " on values in g" : "");
  out += buf;
  std::snprintf(buf, sizeof buf, "peak            %.6g\n", r.peak);
  out += buf;
  return out;
}

}  // namespace vantorik
