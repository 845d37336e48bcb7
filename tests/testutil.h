// Shared helpers of the tests: a scratch working directory, files in and out,
// and the built program run as an engineer runs it.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/console.h"
#include "core/stop.h"

namespace testutil {

// A fresh directory under the system's temporary folder (or under base);
// removed at the end, whatever permissions a test left on it.
struct TempDir {
  std::filesystem::path path;
  TempDir();
  explicit TempDir(const std::filesystem::path& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
};

// A test fixture whose working directory is a fresh TempDir for the test's
// duration (the stages read and write fixed names in the working directory).
class InTempDir : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::filesystem::path dir() const { return tmp_->path; }
 private:
  std::unique_ptr<TempDir> tmp_;
  std::filesystem::path old_;
};

void writefile(const std::filesystem::path& p, const std::string& bytes);
std::string readfile(const std::filesystem::path& p);

struct Result {
  int status = -1;
  std::string out;  // standard output bytes
  std::string err;  // standard error bytes
};

// Runs a shell command line in dir (through /bin/sh), capturing both streams.
Result runcommand(const std::string& command, const std::filesystem::path& dir);

// Starts a shell command line in dir without waiting for it, its three
// streams on /dev/null; the process (the command, which the shell execs)
// for waitpid, or -1 when no process could be made.
int startquietly(const std::string& command, const std::filesystem::path& dir);

// The built vantorik program as a word of a shell command line, quoted.
std::string programcommand();

// Runs the built vantorik program in dir.
Result runprogram(const std::filesystem::path& dir);

// The bytes the console shows around a run: the seven banner lines, and the
// completion line with its three empty lines.
std::string bannerbytes();
std::string completionbytes();

// Path of a file in the source tree (examples, fixtures).
std::filesystem::path sourcepath(const std::string& relative);

// The bundled example sites: the folders of examples/ that hold a
// "layer.csv", in name order.
std::vector<std::filesystem::path> examplesites();

// A companion program of the build (vantorik-plot, vantorik-eql, ...).
std::filesystem::path toolpath(const std::string& name);

// Runs a companion program in dir with the given argument text.
Result runtool(const std::string& name, const std::filesystem::path& dir, const std::string& args = "");

// The names in a folder, sorted.
std::vector<std::string> listing(const std::filesystem::path& dir);

// Whether a command is on the PATH.
bool tool(const char* name);

// Whether setpriv can run a command as another user here (it needs root):
// the cases that must run unprivileged need it, since root opens any file.
bool canchangeuser();

// A console whose bytes stay in memory for the test to read.
struct CapturedConsole {
  vantorik::detail::Console con;
  CapturedConsole();
  ~CapturedConsole();
  CapturedConsole(const CapturedConsole&) = delete;
  CapturedConsole& operator=(const CapturedConsole&) = delete;
  std::string bytes();

 private:
  char* buf_ = nullptr;
  std::size_t len_ = 0;
};

// The diagnostic of the run stop that call throws; a call that returns, or a
// stop with a status other than 2, is a failure.
template <class Call>
std::string stopmessage(Call&& call) {
  try {
    call();
  } catch (const vantorik::detail::RunStop& stop) {
    EXPECT_EQ(stop.status, vantorik::exit_runtime);
    return stop.message;
  }
  ADD_FAILURE() << "the call did not stop the run";
  return {};
}

}  // namespace testutil
