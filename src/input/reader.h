// The record reader: the one reader of the three input files. A file is read
// into memory once, its records counted, and then taken one row at a time by
// readlist with the free-form field syntax (separators, empty fields, slash,
// repeat counts, rows continued on the next line).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantorik::detail {

struct InputFile {
  std::string name;
  std::string data;        // the whole file
  std::size_t pos = 0;     // always at the start of a record between calls
  std::int64_t line = 1;   // record number at pos, from 1
  bool created = false;    // the file did not exist and was created empty
  bool open = false;
};

// A value a readlist call fills: a real or a 32-bit integer.
using Target = std::variant<double*, std::int32_t*>;

// The most bytes an input file may hold: its text is held whole in one
// array, and no array of the run may exceed 2147483647 bytes.
inline constexpr std::size_t maxinput = 2147483647;

// Opens a file of the working directory for reading and reads it whole to
// its end (a named pipe too). A missing file is created empty, never through
// a link. A file that can neither be opened nor created, a dangling link, a
// file that cannot be read or holds more than maxinput bytes ends the run
// with exit status 2; running out of memory while reading, with status 1.
// Both name the file. A UTF-8 byte-order mark at the start is left out of
// the data, here and in memoryinput.
InputFile openinput(const std::string& name);

// A file held in memory, read like one opened by name.
InputFile memoryinput(const std::string& name, std::string_view bytes);

// A file's name in a folder; an empty folder or "." is the working directory.
std::string infolder(const std::string& folder, const char* name);

// The whole of an existing file, which is neither created nor changed. A file
// that cannot be opened or read ends the run with exit status 2, with the
// same diagnostics as openinput.
std::string readwhole(const std::string& name);

// Number of records (lines; bytes after the last line feed are one more). Leaves
// the file after its last record.
std::int32_t countrows(InputFile& f);

void rewind(InputFile& f);

// Fills the targets in order from the values that follow. Every fault of the
// field syntax, and the end of the file before the last target, ends the run
// with exit status 2 and a diagnostic naming the file, line and value.
void readlist(InputFile& f, std::span<const Target> targets);
inline void readlist(InputFile& f, std::initializer_list<Target> targets) {
  readlist(f, std::span<const Target>(targets.begin(), targets.size()));
}

void closeinput(InputFile& f);

// The largest array, in bytes, the program creates.
inline constexpr std::int64_t max_array_bytes = 2147483647;

// Room for count elements of elem bytes in v, as every array of a run is
// made: a size beyond max_array_bytes is refused with exit status 2 before
// any memory is asked for; memory that cannot be had ends the run with exit
// status 1. name is the array's, sizedby the input file whose rows set the
// size (both in the diagnostic).
[[noreturn]] void arraytoolarge(std::int64_t count, const char* name, const char* sizedby);
[[noreturn]] void arrayoutofmemory(std::int64_t count, const char* name, const char* sizedby);
template <class T>
void makevector(std::vector<T>& v, std::int64_t count, std::size_t elem, const char* name, const char* sizedby,
                const T& value = T{}) {
  if (count < 0) count = 0;
  if (count > max_array_bytes / static_cast<std::int64_t>(elem)) arraytoolarge(count, name, sizedby);
  try {
    v.assign(static_cast<std::size_t>(count), value);
  } catch (const std::bad_alloc&) {
    arrayoutofmemory(count, name, sizedby);
  }
}

// The first line of a file as a spreadsheet writes it with a decimal comma:
// semicolons between the values and a comma between digits on the same line
// (number 0: none). The reader takes the comma for a separator.
struct DecimalComma {
  std::int64_t number = 0;
  std::string line;  // its text, at most 60 bytes, without the line end
};
DecimalComma decimalcommaline(std::string_view data);

// The number syntax of one value, on its own: false when the text is not a
// value of that kind. Reals overflow to infinity and underflow to zero or a
// subnormal; integers must lie in the 32-bit range (overflow sets *overflow).
bool parsereal(std::string_view text, double& out);
bool parseint(std::string_view text, std::int32_t& out, bool* overflow = nullptr);

}  // namespace vantorik::detail