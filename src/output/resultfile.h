// A result file, written record by record with CR LF line ends.
//
// On disk the result files of a run are replaced, never overwritten: every
// name is checked before anything is written, each file is written to a new
// file beside its name, and the new files take the names only once all of
// them are complete. Until then the earlier files stay as they were. Only
// where the folder cannot take a new file but the earlier file can be
// written is a file written in place: opened for reading and writing (not
// emptied), written from its start, and cut behind the first record.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace vantorik::detail {

struct ResultFile {
  std::string name;
  std::FILE* fp = nullptr;
  bool inplace = false;    // the earlier file itself is written
  bool writeonly = false;  // in place, opened for writing alone at its end: emptied before the first record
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

// The result files of one run on disk, from the check of their names to the
// renames that put them in place.
struct ResultSet {
  struct Entry {
    std::string name;
    std::string temp;     // the new file beside the name; empty when written in place
    int fd = -1;          // open until handed to its ResultFile
    bool inplace = false;
    bool writeonly = false;
  };
  std::vector<Entry> entries;
  // A name that is a folder is refused as one ("<name>: a folder, not a
  // file: ..."), not in vantorik's words for it.
  bool sayfolder = false;

  ResultSet() = default;
  ResultSet(const ResultSet&) = delete;
  ResultSet& operator=(const ResultSet&) = delete;
  ~ResultSet();  // new files never put in place are removed
};

// Checks every name the way the earlier file is opened, looking at the name
// itself (a link is replaced, never followed), then creates the new files.
// Nothing is written when a name is refused: a folder gives "Permission
// denied trying to open file '<name>'", a file that can only be read
// "<name>: Cannot write to file opened for READ", anything else the
// operating system's text; all end the run with exit status 2.
void prepareresults(ResultSet& set, std::initializer_list<const char*> names);
void prepareresults(ResultSet& set, const std::vector<std::string>& names);

// The file to write for a name given to prepareresults.
ResultFile openresult(ResultSet& set, const std::string& name);

// Puts the complete new files in place, in the order the names were given,
// with no signal let in between, and syncs the folder. Another run
// committing in the same folder waits until this one is done, so that two
// runs' sets never interleave.
void commitresults(ResultSet& set);

// Removes the new files not yet put in place.
void discardresults(ResultSet& set);

// On SIGTERM, SIGINT and SIGHUP (unless ignored) the new files not yet put in
// place are removed before the signal ends the program as it would have; a
// second signal during that clean-up waits for it, and the program ends by the
// first.
void removeonsignal();

// A file of a run's set and its whole contents.
struct ResultBytes {
  std::string name;
  std::string bytes;
};

// Writes the files as one set, the way a run writes its results (a name
// that is a folder refused as one): every name checked, each file written
// beside its name and synced, then all put in place together. Stops the run
// with exit status 2 (and the messages of prepareresults, or "<name>: <the
// system's reason>") leaving every earlier file as it was and no new file
// behind. Earlier files written in place come after every new file beside its
// name, once each has room for its new bytes (a file-size limit, a full
// disk); each is emptied before it is written, never spliced. A write that
// fails all the same puts back the earlier bytes of the files already
// rewritten; one that cannot be put back is named in the message ("...; left
// incomplete, its earlier bytes not put back: <names>").
void writeresults(const std::vector<ResultBytes>& files);

// A result file held in memory: its records are appended to *out, and
// *complete is set once it is closed.
ResultFile memoryresult(const std::string& name, std::string* out, bool* complete);
void writerow(ResultFile& f, std::string_view text);
// Every record handed to the file, and a new file synced to the disk.
void closeresult(ResultFile& f);

}  // namespace vantorik::detail