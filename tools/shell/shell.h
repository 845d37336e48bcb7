// The program shell every companion program shares: its command line read by
// a table of options, its run guarded so that every way it ends has its exit
// status, its console and diagnostics printed, and its result files written
// as one set. A program's main is the table, one library call and this.
//
//   0 done, 1 out of memory, 2 an option, an input file, a result file or
//   the console, 3 a failed check (its message on standard output), 4 results
//   not finite, 5 not converged.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantorik::shell {

// One option of a command line: "--name value", "--name=value", or a bare
// "--name" for a switch. set stores the value and says whether it was
// allowed; expected tells what is allowed, for the message of a refusal.
struct Option {
  std::string name;  // with its dashes: "--ratio"
  bool takes_value = true;
  std::function<bool(std::string_view)> set;
  std::string expected;
};

// Table entries for the usual kinds of value. A number is a finite decimal
// number (the whole text), and must satisfy ok.
Option number(const char* name, double& target, std::function<bool(double)> ok, const char* expected);
Option number(const char* name, std::optional<double>& target, std::function<bool(double)> ok, const char* expected);
Option whole(const char* name, int& target, std::function<bool(int)> ok, const char* expected);
Option flag(const char* name, bool& target);

// One of a few words, each standing for a value.
template <class T>
Option choice(const char* name, T& target, std::initializer_list<std::pair<const char*, T>> words,
              const char* expected) {
  std::vector<std::pair<std::string, T>> table(words.begin(), words.end());
  return {name, true,
          [&target, table](std::string_view v) {
            for (const auto& [word, value] : table)
              if (v == word) return target = value, true;
            return false;
          },
          expected};
}

// The files a run leaves, all written or none.
struct ResultFiles {
  std::vector<std::pair<std::string, std::string>> files;
  // The set, when every file is there; nothing otherwise (a run that
  // stopped before its results).
  void add(const char* name, std::optional<std::string>& bytes);
  bool complete = true;
};

// What a run ends with, before its files are written.
struct Finished {
  int status = 0;
  std::string console;     // standard output bytes
  std::string diagnostic;  // standard-error lines without the program's name
  ResultFiles results;
};

// The options a command line gave, for the checks that look at several.
struct Given {
  std::vector<std::string> names;
  bool operator()(std::string_view name) const;
};

struct Program {
  const char* name;   // for the diagnostics: "vantorik-eql"
  const char* help;   // printed by --help
  std::vector<Option> options;
  // Run after the whole command line is read: the message when the options
  // do not go together, empty when they do.
  std::function<std::string(const Given&)> check = [](const Given&) { return std::string(); };
};

// The whole program: SIGPIPE and SIGXFSZ made ordinary write failures, new
// files removed on SIGTERM, SIGINT and SIGHUP; the command line read (an
// option that is not in the table or whose value is refused ends with status
// 2 and a message); the run called, any exception it lets out mapped to its
// status; its console printed, then its diagnostic, each line with the
// program's name in front; its files written as one set. A console that could
// not be written turns status 0 into 2, with a message, once the files are in
// place. Returns the exit status.
int main(const Program& program, int argc, char** argv, const std::function<Finished()>& run);

// Exposed for the tests: the command line read by the table. Returns the
// message of a refusal ("" when all is well) and sets help for --help or -h.
std::string parse(const Program& program, int argc, const char* const* argv, bool& help);

}  // namespace vantorik::shell
