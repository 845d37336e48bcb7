// A result file: opened for reading and writing (created when missing, not
// emptied), written record by record from its start with CR LF line ends, cut
// behind the first record so it ends up holding only this run's records.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace vantorik {

struct ResultFile {
  std::string name;
  std::FILE* fp = nullptr;
  bool readonly = false;   // could be opened for reading only: the first record fails
  bool writeonly = false;  // could be opened for writing only, at its end: emptied before the first record
  bool first = true;       // no record written yet
  std::string pending;     // records not yet handed to the file
  std::string* memory = nullptr;  // a run held in memory: the records go here, no file is opened
  bool* complete = nullptr;       // set by closeresult on a file held in memory

  ResultFile() = default;
  ResultFile(ResultFile&& o) noexcept;
  ResultFile& operator=(ResultFile&&) = delete;
  ResultFile(const ResultFile&) = delete;
  ~ResultFile();  // a file left open by a stopped run is closed, nothing more written
};

// Failures end the run with exit status 2: "Permission denied trying to open
// file '<name>'", "Cannot write to file opened for READ", or the operating
// system's text.
ResultFile openresult(const std::string& name);
// A result file held in memory: its records are appended to *out, and
// *complete is set once it is closed.
ResultFile memoryresult(const std::string& name, std::string* out, bool* complete);
void writerow(ResultFile& f, std::string_view text);
void closeresult(ResultFile& f);

}  // namespace vantorik
