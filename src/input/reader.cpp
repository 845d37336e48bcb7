#include "reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "core/diagnostic.h"
#include "core/stop.h"

namespace vantorik::detail {

namespace {

[[noreturn]] void fault(const InputFile& f, const std::string& what, const std::string& cause = {}) {
  stoprun(exit_runtime, render({.file = f.name, .line = f.line, .what = what, .cause = cause}));
}

bool isdigit(char c) { return c >= '0' && c <= '9'; }
bool isblank(char c) { return c == ' ' || c == '\t'; }

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameword(std::string_view s, std::string_view word) {
  if (s.size() != word.size()) return false;
  for (std::size_t i = 0; i < s.size(); ++i)
    if (lower(s[i]) != word[i]) return false;
  return true;
}

// Whether t starts with a letter: ASCII, or a UTF-8 character from the
// accented Latin ones up (a column title in any language).
bool startsword(std::string_view t) {
  if (t.empty()) return false;
  const char c = t.front();
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  char32_t cp = 0;
  return utf8char(t, cp) > 0 && cp >= 0xC0 && cp != 0xFEFF;
}

bool decimalcommas(std::string_view d) { return decimalcommaline(d).number != 0; }

bool blank(std::string_view line) { return line.find_first_not_of(" \t\r") == std::string_view::npos; }

// Whether some line before the last holds nothing but blanks.
bool blankline(std::string_view d) {
  std::size_t start = 0;
  for (std::size_t lf; (lf = d.find('\n', start)) != std::string_view::npos; start = lf + 1)
    if (blank(d.substr(start, lf - start))) return true;
  return false;
}

// Whether the file's last line holds nothing but blanks.
bool blanklastline(std::string_view d) {
  if (!d.empty() && d.back() == '\n') d.remove_suffix(1);
  if (!d.empty() && d.back() == '\r') d.remove_suffix(1);
  const std::size_t lf = d.rfind('\n');
  const std::string_view last = lf == std::string_view::npos ? d : d.substr(lf + 1);
  return blank(last);
}

constexpr const char* decimalcause =
    "decimal commas with semicolons (the files take a decimal point, and commas between values)";

// What most likely made a value bad, from the value and the file around it.
std::string badcause(const InputFile& f, std::string_view tok, std::size_t position) {
  std::string_view bare = tok;
  while (!bare.empty() && (bare.front() == '"' || bare.front() == '\'')) bare.remove_prefix(1);
  // A title stops the reader at the first value of the file; a word that
  // starts like an infinity or a NaN is more likely a mistyped number.
  if (f.line == 1 && position == 1 && startsword(bare) && !sameword(bare.substr(0, 3), "nan") &&
      !sameword(bare.substr(0, 3), "inf"))
    return "a header row of column titles (the files have none: delete the first line)";
  if (tok.find_first_of("\"'") != std::string_view::npos)
    return "quotes around values (the files take bare numbers)";
  if (decimalcommas(f.data)) return decimalcause;
  return {};
}

// What most likely ended the file before a value; values is how many the
// call had taken.
std::string endcause(const InputFile& f, std::size_t values) {
  if (f.data.empty()) return "an empty file (a missing file is created empty)";
  // Every line feed ends a record, so an empty line is one row too many,
  // and the last row finds no values.
  if (values == 0 && blanklastline(f.data))
    return "an empty line at the end of the file (each line is a row: delete it)";
  if (values == 0 && blankline(f.data)) return "an empty line among the rows (each line is a row: delete it)";
  if (decimalcommas(f.data)) return decimalcause;
  return {};
}

[[noreturn]] void badvalue(const InputFile& f, const char* what, std::size_t position,
                           std::string_view tok) {
  const std::string cause = badcause(f, tok, position);
  stoprun(exit_runtime,
          render({.file = f.name, .line = f.line, .what = what, .value = position, .text = tok, .cause = cause}));
}

}  // namespace

bool parsereal(std::string_view t, double& out) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  std::string_view rest = t.substr(i);
  if (!rest.empty() && !isdigit(rest[0]) && rest[0] != '.') {
    double special;
    if (sameword(rest, "inf") || sameword(rest, "infinity")) {
      special = std::numeric_limits<double>::infinity();
    } else if (sameword(rest.substr(0, 3), "nan") &&
               (rest.size() == 3 || (rest[3] == '(' && rest.back() == ')'))) {
      // The text between the parentheses may hold anything but a separator,
      // and a separator would have ended the word already.
      special = std::numeric_limits<double>::quiet_NaN();
    } else {
      return false;
    }
    out = negative ? -special : special;
    return true;
  }

  // The common case first: plain decimal text (digits, a point, an exponent
  // with e or E) converts in one correctly rounded step. Any other form, or
  // a value beyond the double range either way, takes the general path below,
  // which gives the same double for plain text.
  {
    double v;
    const char* first = t.data() + i;
    const char* last = t.data() + t.size();
    auto res = std::from_chars(first, last, v);
    if (res.ec == std::errc() && res.ptr == last && first != last) {
      out = negative ? -v : v;
      return true;
    }
  }

  // Mantissa: significant digits kept in a buffer, the decimal point noted.
  // Digits far beyond what a double can resolve are folded into one sticky
  // digit, which keeps the rounding of the conversion exact.
  constexpr std::size_t keep = 780;
  char digits[keep + 24];
  std::size_t nd = 0;
  bool sticky = false;
  bool anydigit = false;
  bool point = false;
  std::int64_t scale = 0;  // value = 0.digits... adjusted: digits * 10^(scale)
  for (; i < t.size(); ++i) {
    char c = t[i];
    if (isdigit(c)) {
      anydigit = true;
      if (nd == 0 && c == '0') {
        if (point) --scale;
        continue;
      }
      if (nd < keep) {
        digits[nd++] = c;
        if (point) --scale;
      } else {
        if (c != '0') sticky = true;
        if (!point) ++scale;
      }
    } else if (c == '.') {
      if (point) return false;
      point = true;
    } else {
      break;
    }
  }
  if (!anydigit) return false;

  // Exponent: a letter with optional sign, or a bare sign, then digits.
  std::int64_t exponent = 0;
  if (i < t.size()) {
    char c = t[i];
    bool letter = c == 'e' || c == 'E' || c == 'd' || c == 'D' || c == 'q' || c == 'Q';
    if (!letter && c != '+' && c != '-') return false;
    if (letter) ++i;
    bool eneg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) eneg = t[i++] == '-';
    std::size_t start = i;
    for (; i < t.size() && isdigit(t[i]); ++i)
      if (exponent < 100000000000LL) exponent = exponent * 10 + (t[i] - '0');
    if (i == start || i != t.size()) return false;
    if (eneg) exponent = -exponent;
  }

  if (nd == 0) {
    out = negative ? -0.0 : 0.0;
    return true;
  }
  if (sticky) digits[nd++] = '1', --scale;
  std::int64_t e10 = scale + exponent;                       // value = digits * 10^e10
  std::int64_t magnitude = e10 + static_cast<std::int64_t>(nd) - 1;  // decimal exponent of the leading digit
  double v;
  if (magnitude > 400) {
    v = std::numeric_limits<double>::infinity();
  } else if (magnitude < -400) {
    v = 0.0;
  } else {
    std::size_t n = nd;
    digits[n++] = 'e';
    auto [end, ec] = std::to_chars(digits + n, digits + sizeof digits, e10);
    auto res = std::from_chars(digits, end, v);
    if (res.ec == std::errc::result_out_of_range) {
      v = magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (res.ec != std::errc() || res.ptr != end) {
      return false;
    }
    (void)ec;
  }
  out = negative ? -v : v;
  return true;
}

bool parseint(std::string_view t, std::int32_t& out, bool* overflow) {
  if (overflow) *overflow = false;
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return false;
  std::int64_t v = 0;
  for (; i < t.size(); ++i) {
    if (!isdigit(t[i])) return false;
    if (v <= 2147483648LL) v = v * 10 + (t[i] - '0');
  }
  if (negative) v = -v;
  if (v < -2147483648LL || v > 2147483647LL) {
    if (overflow) *overflow = true;
    return false;
  }
  out = static_cast<std::int32_t>(v);
  return true;
}

namespace {

[[noreturn]] void cannotopen(const std::string& name, int e) {
  stoprun(exit_runtime, render({.file = name, .what = "cannot open (" + std::string(std::strerror(e)) + ")"}));
}

[[noreturn]] void toolarge(const std::string& name) {
  stoprun(exit_runtime, render({.file = name,
                                .what = "larger than " + std::to_string(maxinput) +
                                        " bytes, more than the run can hold"}));
}

// Reads the open file whole, in large blocks, and closes it. A regular file
// too large is refused before anything is read; anything else (a pipe, a
// device) as soon as it has given more than the limit.
std::string readall(int fd, const std::string& name) {
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  std::string data;
  try {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
      if (static_cast<std::uintmax_t>(st.st_size) > maxinput) toolarge(name);
      data.reserve(static_cast<std::size_t>(st.st_size));
    }
    char block[1 << 16];
    for (;;) {
      const ssize_t n = read(fd, block, sizeof block);
      if (n == 0) break;
      if (n < 0) {
        if (errno == EINTR) continue;
        stoprun(exit_runtime,
                render({.file = name, .what = "cannot read (" + std::string(std::strerror(errno)) + ")"}));
      }
      if (data.size() + static_cast<std::size_t>(n) > maxinput) toolarge(name);
      data.append(block, static_cast<std::size_t>(n));
    }
  } catch (const std::bad_alloc&) {
    stoprun(exit_memory, name + ": out of memory reading the file");
  }
  return data;
}

int openread(const std::string& name) {
  int fd;
  do fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
  while (fd < 0 && errno == EINTR);
  return fd;
}

// The bytes without the byte-order mark a spreadsheet writes in front of
// "CSV UTF-8": not part of any value.
std::string_view skipmark(std::string_view bytes) {
  constexpr std::string_view mark = "\xEF\xBB\xBF";
  if (bytes.substr(0, mark.size()) == mark) bytes.remove_prefix(mark.size());
  return bytes;
}

}  // namespace

InputFile openinput(const std::string& name) {
  InputFile f;
  f.name = name;
  int fd = openread(name);
  if (fd < 0 && errno == ENOENT) {
    // Missing: created empty, exclusively and never through a link, so that
    // a dangling link stays a file that cannot be read.
    fd = open(name.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) {
      f.created = true;
    } else if (errno == EEXIST) {
      fd = openread(name);
    } else {
      cannotopen(name, errno);
    }
  }
  if (fd < 0) cannotopen(name, errno);
  f.data = readall(fd, name);
  if (const std::size_t mark = f.data.size() - skipmark(f.data).size()) f.data.erase(0, mark);
  f.open = true;
  return f;
}

DecimalComma decimalcommaline(std::string_view d) {
  std::size_t start = 0;
  for (std::int64_t number = 1; start < d.size(); ++number) {
    std::size_t end = d.find('\n', start);
    if (end == std::string_view::npos) end = d.size();
    const std::string_view line = d.substr(start, end - start);
    if (line.find(';') != std::string_view::npos)
      for (std::size_t k = 1; k + 1 < line.size(); ++k)
        if (line[k] == ',' && isdigit(line[k - 1]) && isdigit(line[k + 1])) {
          std::string_view shown = line;
          if (!shown.empty() && shown.back() == '\r') shown.remove_suffix(1);
          return {number, std::string(shown.substr(0, 60))};
        }
    start = end + 1;
  }
  return {};
}

InputFile memoryinput(const std::string& name, std::string_view bytes) {
  InputFile f;
  f.name = name;
  f.data.assign(skipmark(bytes));
  f.open = true;
  return f;
}

std::string infolder(const std::string& folder, const char* name) {
  return folder.empty() || folder == "." ? std::string(name) : folder + "/" + name;
}

std::string readwhole(const std::string& name) {
  const int fd = openread(name);
  if (fd < 0) cannotopen(name, errno);
  return readall(fd, name);
}

std::int32_t countrows(InputFile& f) {
  // One record per line feed, and one more for bytes after the last.
  const std::string& d = f.data;
  std::int64_t count = std::count(d.begin(), d.end(), '\n');
  if (!d.empty() && d.back() != '\n') ++count;
  if (count > 2147483647) stoprun(exit_runtime, f.name + ": more than 2147483647 records");
  f.pos = f.data.size();
  f.line = count + 1;
  return static_cast<std::int32_t>(count);
}

void rewind(InputFile& f) {
  f.pos = 0;
  f.line = 1;
}

namespace {
// The diagnostic starts with the input file whose rows set the size.
std::string sizedfrom(const char* sizedby) { return sizedby ? std::string(sizedby) + ": " : std::string(); }
}  // namespace

void arraytoolarge(std::int64_t count, const char* name, const char* sizedby) {
  stoprun(exit_runtime, sizedfrom(sizedby) + "array " + name + " of " + std::to_string(count) +
                            " elements is larger than 2147483647 bytes");
}

void arrayoutofmemory(std::int64_t count, const char* name, const char* sizedby) {
  stoprun(exit_memory, sizedfrom(sizedby) + "out of memory creating array " + name + " of " + std::to_string(count) +
                           " elements");
}

void closeinput(InputFile& f) {
  f.data.clear();
  f.data.shrink_to_fit();
  f.pos = 0;
  f.open = false;
}

void readlist(InputFile& f, std::span<const Target> targets) {
  const std::size_t n = targets.size();
  const char* data = f.data.data();
  const std::size_t size = f.data.size();
  std::size_t p = f.pos;
  std::size_t ti = 0;
  // A comma or semicolon met with no value since the last one (or at the
  // start of the call) stands for an empty field.
  bool separator_pending = true;

  auto atlineend = [&](std::size_t q) {
    return data[q] == '\n' || (data[q] == '\r' && q + 1 < size && data[q + 1] == '\n');
  };
  auto endsvalue = [&](std::size_t q) {
    char c = data[q];
    return c == ' ' || c == '\t' || c == ',' || c == ';' || c == '/' || atlineend(q);
  };
  auto fill = [&](std::size_t index, std::string_view tok) {
    const Target& t = targets[index];
    if (double* const* d = std::get_if<double*>(&t)) {
      if (!parsereal(tok, **d)) badvalue(f, "bad real number", index + 1, tok);
    } else {
      bool overflow = false;
      if (!parseint(tok, *std::get<std::int32_t*>(t), &overflow))
        badvalue(f, overflow ? "integer overflow" : "bad integer", index + 1, tok);
    }
  };

  bool slash = false;
  while (ti < n) {
    // Blanks and line ends between values; a line end counts as a blank.
    for (;;) {
      if (p >= size) {
        f.pos = p;
        fault(f, "end of file before value " + std::to_string(ti + 1), endcause(f, ti));
      }
      char c = data[p];
      if (isblank(c)) {
        ++p;
      } else if (c == '\n') {
        ++p;
        ++f.line;
      } else if (c == '\r' && p + 1 < size && data[p + 1] == '\n') {
        p += 2;
        ++f.line;
      } else {
        break;
      }
    }
    char c = data[p];
    if (c == ',' || c == ';') {
      if (separator_pending) ++ti;  // an empty field: the target keeps its value
      separator_pending = true;
      ++p;
      continue;
    }
    if (c == '/') {
      slash = true;
      break;
    }
    std::size_t start = p;
    while (p < size && !endsvalue(p)) ++p;
    std::string_view tok(data + start, p - start);

    // A repeat count: digits, then "*".
    std::size_t d = 0;
    while (d < tok.size() && isdigit(tok[d])) ++d;
    if (d > 0 && d < tok.size() && tok[d] == '*') {
      std::int64_t r = 0;
      for (std::size_t k = 0; k < d; ++k)
        if (r < 1000000000000LL) r = r * 10 + (tok[k] - '0');
      if (r == 0) badvalue(f, "zero repeat count", ti + 1, tok);
      std::string_view v = tok.substr(d + 1);
      std::size_t last = ti + static_cast<std::size_t>(std::min<std::int64_t>(r, static_cast<std::int64_t>(n - ti)));
      for (; ti < last; ++ti)
        if (!v.empty()) fill(ti, v);
    } else {
      fill(ti, tok);
      ++ti;
    }
    separator_pending = false;
    if (ti == n) break;
    // The separator behind a value: blanks, and at most one comma or semicolon.
    while (p < size && isblank(data[p])) ++p;
    if (p < size && (data[p] == ',' || data[p] == ';')) {
      separator_pending = true;
      ++p;
    }
  }
  (void)slash;

  // The rest of the line on which the call stopped is skipped unread: most
  // often only its line end, so a few bytes are looked at one by one before
  // a long remainder is searched.
  const std::size_t near = std::min(size, p + 32);
  while (p < near && data[p] != '\n') ++p;
  if (p == near && p < size) {
    const void* lf = std::memchr(data + p, '\n', size - p);
    p = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data) : size;
  }
  if (p < size) {
    ++p;  // past the line feed
    ++f.line;
  }
  f.pos = p;
}

}  // namespace vantorik::detail