// Shared helpers of the tests: a scratch working directory, files in and out,
// and the built program run as an engineer runs it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace testutil {

// A fresh directory under the system's temporary folder; removed at the end.
struct TempDir {
  std::filesystem::path path;
  TempDir();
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

// Runs the built vantorik program in dir.
Result runprogram(const std::filesystem::path& dir);

// The bytes the console shows around a run: the seven banner lines, and the
// completion line with its three empty lines.
std::string bannerbytes();
std::string completionbytes();

// Path of a file in the source tree (examples, fixtures).
std::filesystem::path sourcepath(const std::string& relative);

}  // namespace testutil
