#include "core/console.h"

#include <cerrno>
#include <charconv>

#include "core/diagnostic.h"
#include "core/shortest.h"
#include "core/stop.h"

namespace vantorik::detail {

namespace text {
// Shift_JIS bytes spelled as hex escapes: several second bytes are 0x5C, the
// backslash, which must never be read as an escape of its own.
const std::string_view title =  // --- 引き戻し・応答スペクトル法による表層地盤の地震応答計算プログラム
    "\x2d\x2d\x2d\x20\x88\xf8\x82\xab\x96\xdf\x82\xb5\x81\x45\x89\x9e\x93\x9a\x83\x58\x83\x79\x83\x4e"
    "\x83\x67\x83\x8b\x96\x40\x82\xc9\x82\xe6\x82\xe9\x95\x5c\x91\x77\x92\x6e\x94\xd5\x82\xcc\x92\x6e"
    "\x90\x6b\x89\x9e\x93\x9a\x8c\x76\x8e\x5a\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80";
const std::string_view version = "--- vantorik ver.220428";
const std::string_view rights = "--- Copyright (c) 2026 vantorik contributors";
const std::string_view done =  // --- 計算完了
    "\x2d\x2d\x2d\x20\x8c\x76\x8e\x5a\x8a\xae\x97\xb9";
const std::string_view topdepth =  // エラー：1層目の上面深度が0になっていません
    "\x83\x47\x83\x89\x81\x5b\x81\x46\x31\x91\x77\x96\xda\x82\xcc\x8f\xe3\x96\xca\x90\x5b\x93\x78\x82"
    "\xaa\x30\x82\xc9\x82\xc8\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";
const std::string_view thickness =  // エラー：層厚が零または負になっています
    "\x83\x47\x83\x89\x81\x5b\x81\x46\x91\x77\x8c\xfa\x82\xaa\x97\xeb\x82\xdc\x82\xbd\x82\xcd\x95\x89"
    "\x82\xc9\x82\xc8\x82\xc1\x82\xc4\x82\xa2\x82\xdc\x82\xb7";
const std::string_view layerno =  // 地層番号j=
    "\x92\x6e\x91\x77\x94\xd4\x8d\x86\x6a\x3d";
const std::string_view inputlayerbad =  // fatal error!: inputlayerの設定が不適切です
    "fatal error!: inputlayer"
    "\x82\xcc\x90\xdd\x92\xe8\x82\xaa\x95\x73\x93\x4b\x90\xd8\x82\xc5\x82\xb7";
const std::string_view inputlayereq = "inputlayer =";
const std::string_view periodorder =  // エラー：固有周期が短周期側から順に入力されていません
    "\x83\x47\x83\x89\x81\x5b\x81\x46\x8c\xc5\x97\x4c\x8e\xfc\x8a\xfa\x82\xaa\x92\x5a\x8e\xfc\x8a\xfa"
    "\x91\xa4\x82\xa9\x82\xe7\x8f\x87\x82\xc9\x93\xfc\x97\xcd\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc"
    "\x82\xb9\x82\xf1";
const std::string_view comma = ",";
const std::string_view pointno =  // 点目
    "\x93\x5f\x96\xda";
const std::string_view nospectrum =  // エラー：加速度応答スペクトルが入力されていません
    "\x83\x47\x83\x89\x81\x5b\x81\x46\x89\xc1\x91\xac\x93\x78\x89\x9e\x93\x9a\x83\x58\x83\x79\x83\x4e"
    "\x83\x67\x83\x8b\x82\xaa\x93\xfc\x97\xcd\x82\xb3\x82\xea\x82\xc4\x82\xa2\x82\xdc\x82\xb9\x82\xf1";
const std::string_view nofrequency =  // エラー：固有振動数が見つかりません
    "\x83\x47\x83\x89\x81\x5b\x81\x46\x8c\xc5\x97\x4c\x90\x55\x93\xae\x90\x94\x82\xaa\x8c\xa9\x82\xc2"
    "\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1";

const Entry all[14] = {
    {title, "--- 引き戻し・応答スペクトル法による表層地盤の地震応答計算プログラム"},
    {version, "--- vantorik ver.220428"},
    {rights, "--- Copyright (c) 2026 vantorik contributors"},
    {done, "--- 計算完了"},
    {topdepth, "エラー：1層目の上面深度が0になっていません"},
    {thickness, "エラー：層厚が零または負になっています"},
    {layerno, "地層番号j="},
    {inputlayerbad, "fatal error!: inputlayerの設定が不適切です"},
    {inputlayereq, "inputlayer ="},
    {periodorder, "エラー：固有周期が短周期側から順に入力されていません"},
    {comma, ","},
    {pointno, "点目"},
    {nospectrum, "エラー：加速度応答スペクトルが入力されていません"},
    {nofrequency, "エラー：固有振動数が見つかりません"},
};
}  // namespace text

namespace {

// The UTF-8 form of a console text: the texts are known by their bytes.
std::string_view utf8of(std::string_view bytes) {
  for (const text::Entry& e : text::all)
    if (e.bytes == bytes) return e.utf8;
  return bytes;
}

std::string buildline(std::initializer_list<Item> items, bool utf8) {
  std::string line;
  bool first = true;
  bool previous_text = false;
  for (const Item& item : items) {
    if (const auto* t = std::get_if<std::string_view>(&item)) {
      if (first || !previous_text) line += ' ';
      line += utf8 ? utf8of(*t) : *t;
      previous_text = true;
    } else {
      line += ' ';
      char digits[16];
      auto [end, ec] = std::to_chars(digits, digits + sizeof digits, std::get<std::int32_t>(item));
      (void)ec;
      std::size_t n = static_cast<std::size_t>(end - digits);
      line.append(11 - n, ' ');
      line.append(digits, n);
      previous_text = false;
    }
    first = false;
  }
  line += utf8 ? "\n" : "\r\n";
  return line;
}

}  // namespace

std::string itemline(std::initializer_list<Item> items) { return buildline(items, false); }

void write(Console& con, std::string_view bytes) {
  if (bytes.empty()) return;
  if (con.memory) {
    con.memory->append(bytes);
    return;
  }
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), con.out) == bytes.size();
  if ((!written || std::fflush(con.out) != 0) && !con.failed) {
    con.failed = true;
    con.error = errno;
  }
}

void diagnose(Console& con, std::string_view line) {
  if (con.diagnostics) {
    con.diagnostics->append(line);
    *con.diagnostics += '\n';
    return;
  }
  std::fprintf(con.err, "vantorik: %.*s\n", static_cast<int>(line.size()), line.data());
  std::fflush(con.err);
}

void warn(Console& con, Warning warning) {
  if (warning.text.empty()) return;
  if (con.warnings) {
    con.warnings->push_back(std::move(warning));
    return;
  }
  diagnose(con, "warning: " + warning.text);
}

void writeitems(Console& con, std::initializer_list<Item> items) { write(con, itemline(items)); }

void writeline(Console& con, std::string_view line) {
  std::string bytes(line);
  bytes += "\r\n";
  write(con, bytes);
}

namespace {

void addline(Message& m, std::string_view text) {
  m.bytes.append(text);
  m.bytes += "\r\n";
  m.utf8.append(utf8of(text));
  m.utf8 += '\n';
}

void additems(Message& m, std::initializer_list<Item> items) {
  m.bytes += buildline(items, false);
  m.utf8 += buildline(items, true);
}

// The integer a check reports in an item line; the checks' values are rows and
// counts that fit (the input row is read as a 32-bit integer).
std::int32_t whole(double v) { return static_cast<std::int32_t>(v); }

std::string count(std::int64_t n) { return std::to_string(n); }

// "file, line n: " or "file: "; curves given in memory have no file.
std::string place(const CheckFailure& f) {
  if (f.file.empty()) return "curves, layer " + count(f.layer) + ", point " + count(f.row) + ": ";
  return located(f.file, f.row) + ": ";
}

// Where the row a value is compared with lies.
std::string earlier(const CheckFailure& f) {
  return f.file.empty() ? "point " + count(f.earlier_row) : "line " + count(f.earlier_row);
}

}  // namespace

std::string checkmessage(const CheckFailure& f) {
  const std::string at = place(f);
  switch (f.check) {
    case Check::top_depth:
      if (f.row == 0) return at + "no rows; the first row's top depth must be 0 (the ground surface)";
      return at + "the first top depth is " + shortest(f.value) + "; it must be 0 (the ground surface)";
    case Check::thickness:
      return at + "layer " + count(f.layer) + " is " + shortest(f.value) +
             " thick; each top depth must exceed the one above it";
    case Check::input_row:
      return at + "input layer " + shortest(f.value) + " is outside " + shortest(f.low) + " to " +
             shortest(f.high) + " (0: the top of the base; q: the outcrop of row q of " + files::layer + ")";
    case Check::period_order:
      return at + "period " + shortest(f.value) + " does not exceed " + shortest(f.low) + " on " + earlier(f) +
             "; the periods must increase";
    case Check::no_spectrum:
      return at + "no spectrum rows after the first line; one at least (period, acceleration) is needed";
    case Check::no_frequency:
      return at + "no natural frequency found; the column needs a layer above the base and finite, positive "
                  "densities and design velocities";
    case Check::curve_layer:
      return at + "layer " + shortest(f.value) + " is not a layer of " + files::layer + " (" + shortest(f.low) +
             " to " + shortest(f.high) + ")";
    case Check::curve_strain:
      return at + "strain " + shortest(f.value) + " is not a positive number";
    case Check::curve_modulus:
      return at + "G/G0 " + shortest(f.value) + " is outside (0, 1]";
    case Check::curve_damping:
      return at + "damping " + shortest(f.value) + " is outside [0, 1)";
    case Check::curve_order:
      return at + "strain " + shortest(f.value) + " of layer " + count(f.layer) + " does not exceed the strain " +
             shortest(f.low) + " on " + earlier(f);
    case Check::curve_points:
      return at + "layer " + count(f.layer) + " has a single point; a curve needs two at least";
    case Check::companion:
      return f.reason;
  }
  return at + "failed check";
}

Message checklines(const CheckFailure& f) {
  Message m;
  switch (f.check) {
    case Check::top_depth:
      addline(m, text::topdepth);
      break;
    case Check::thickness:
      addline(m, text::thickness);
      additems(m, {text::layerno, whole(static_cast<double>(f.layer))});
      break;
    case Check::input_row:
      additems(m, {text::inputlayerbad});
      additems(m, {text::inputlayereq, whole(f.value)});
      break;
    case Check::period_order:
      addline(m, text::periodorder);
      // The points are the spectrum rows after the first line.
      additems(m, {whole(static_cast<double>(f.earlier_row - 1)), text::comma, whole(static_cast<double>(f.row - 1)),
                   text::pointno});
      break;
    case Check::no_spectrum:
      addline(m, text::nospectrum);
      break;
    case Check::no_frequency:
      addline(m, text::nofrequency);
      break;
    default: {
      // vantorik-eql's own checks: its console is English.
      const std::string line = check_message(f);
      m.bytes = line + "\r\n";
      m.utf8 = line + "\n";
    }
  }
  return m;
}

CheckFailed checkfailed(const CheckFailure& failure) {
  Message m = checklines(failure);
  return CheckFailed(failure, std::move(m.bytes), std::move(m.utf8), check_message(failure));
}

void banner(Console& con) {
  writeline(con);
  writeline(con);
  writeline(con);
  writeline(con, text::title);
  writeline(con, text::version);
  writeline(con, text::rights);
  writeline(con);
}

void completion(Console& con) {
  writeline(con, text::done);
  writeline(con);
  writeline(con);
  writeline(con);
}

}  // namespace vantorik::detail

namespace vantorik {

using namespace detail;

std::string check_message(const CheckFailure& failure) { return detail::checkmessage(failure); }
std::string check_console(const CheckFailure& failure) { return detail::checklines(failure).bytes; }

}  // namespace vantorik
