// The console: the banner, the input-check messages and the completion line,
// all written as fixed Shift_JIS byte strings with CR LF line ends; and the
// English line of a failed check for standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

// Every text the program writes to the console, in Shift_JIS (code page 932).
namespace text {
extern const std::string_view title;           // --- 引き戻し・応答スペクトル法による表層地盤の地震応答計算プログラム
extern const std::string_view version;         // --- vantorik ver.220428
extern const std::string_view rights;          // --- Copyright (c) 2026 vantorik contributors
extern const std::string_view done;            // --- 計算完了
extern const std::string_view topdepth;        // エラー：1層目の上面深度が0になっていません
extern const std::string_view thickness;       // エラー：層厚が零または負になっています
extern const std::string_view layerno;         // 地層番号j=
extern const std::string_view inputlayerbad;   // fatal error!: inputlayerの設定が不適切です
extern const std::string_view inputlayereq;    // inputlayer =
extern const std::string_view periodorder;     // エラー：固有周期が短周期側から順に入力されていません
extern const std::string_view comma;           // ,
extern const std::string_view pointno;         // 点目
extern const std::string_view nospectrum;      // エラー：加速度応答スペクトルが入力されていません
extern const std::string_view nofrequency;     // エラー：固有振動数が見つかりません

struct Entry {
  std::string_view bytes;
  const char* utf8;
};
// Every console text with its UTF-8 form, so the encoding can be checked.
extern const Entry all[14];
}  // namespace text

// Where the console goes: a stream, or a string when the run is held in
// memory. A write that fails is remembered, and the run goes on.
struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  std::string* memory = nullptr;       // the console held in memory
  std::string* diagnostics = nullptr;  // standard error held in memory
  std::vector<Warning>* warnings = nullptr;  // the warnings held apart, typed, when the caller picks them by kind
  bool failed = false;                 // a console write failed
  int error = 0;                       // the system's error number of the first failed write
};

// One line for standard error: "vantorik: " and the text on a stream, the
// text alone in memory.
void diagnose(Console& con, std::string_view line);

// A warning for standard error, "warning: " and its text, or held apart
// when the console keeps warnings typed; nothing for an empty text.
void warn(Console& con, Warning warning);

using Item = std::variant<std::string_view, std::int32_t>;

// One item line: a leading blank, blanks between items (none between two
// texts), integers right-aligned in 11 characters.
std::string itemline(std::initializer_list<Item> items);

void writeitems(Console& con, std::initializer_list<Item> items);
void writeline(Console& con, std::string_view line = {});
void write(Console& con, std::string_view bytes);

// A failed check as the program shows it: its console lines (Shift_JIS, CR
// LF) and their UTF-8 form (LF) for a caller of the library.
struct Message {
  std::string bytes;
  std::string utf8;
};
Message checklines(const CheckFailure& failure);

void banner(Console& con);
void completion(Console& con);

}  // namespace vantorik::detail