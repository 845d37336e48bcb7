#include "shell.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <exception>

#include "core/diagnostic.h"
#include "core/failure.h"
#include "output/replace.h"
#include "output/resultfile.h"
#include "vantorik/vantorik.h"

namespace vantorik::shell {

using namespace detail;

namespace {

bool readnumber(std::string_view text, double& out) {
  const auto res = std::from_chars(text.data(), text.data() + text.size(), out);
  return !text.empty() && res.ec == std::errc() && res.ptr == text.data() + text.size() && std::isfinite(out);
}

// Each line of a diagnostic with the program's name in front.
void diagnose(const char* program, std::string_view lines) {
  std::string out;
  while (!lines.empty()) {
    const std::size_t end = lines.find('\n');
    out += program;
    out += ": ";
    out += lines.substr(0, end);
    out += '\n';
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  }
  writeall(STDERR_FILENO, out);
}

}  // namespace

Option number(const char* name, double& target, std::function<bool(double)> ok, const char* expected) {
  return {name, true,
          [&target, ok](std::string_view v) {
            double x;
            return readnumber(v, x) && ok(x) && (target = x, true);
          },
          expected};
}

Option number(const char* name, std::optional<double>& target, std::function<bool(double)> ok, const char* expected) {
  return {name, true,
          [&target, ok](std::string_view v) {
            double x;
            return readnumber(v, x) && ok(x) && (target = x, true);
          },
          expected};
}

Option whole(const char* name, int& target, std::function<bool(int)> ok, const char* expected) {
  return {name, true,
          [&target, ok](std::string_view v) {
            int x;
            const auto res = std::from_chars(v.data(), v.data() + v.size(), x);
            return !v.empty() && res.ec == std::errc() && res.ptr == v.data() + v.size() && ok(x) && (target = x, true);
          },
          expected};
}

Option flag(const char* name, bool& target) {
  return {name, false, [&target](std::string_view) { return target = true; }, ""};
}

void ResultFiles::add(const char* name, std::optional<std::string>& bytes) {
  if (!bytes) {
    complete = false;
    return;
  }
  files.emplace_back(name, std::move(*bytes));
}

bool Given::operator()(std::string_view name) const {
  for (const std::string& n : names)
    if (n == name) return true;
  return false;
}

std::string parse(const Program& program, int argc, const char* const* argv, bool& help) {
  const std::string see = std::string(" (see ") + program.name + " --help)";
  help = false;
  Given given;
  std::vector<std::string> values;  // of each given option, in the order of given.names
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      return {};
    }
    std::optional<std::string_view> value;
    if (const std::size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    const Option* option = nullptr;
    for (const Option& o : program.options)
      if (o.name == arg) option = &o;
    if (!option) return "unknown argument " + quoted(argv[i]) + see;
    // An option given twice is refused rather than one of its values taken
    // silently: "--motion a.AT2 --motion b.AT2" is a slip whichever was meant.
    std::size_t earlier = given.names.size();
    for (std::size_t k = 0; k < given.names.size(); ++k)
      if (given.names[k] == option->name) earlier = k;
    given.names.push_back(option->name);
    if (!option->takes_value) {
      if (value) return std::string(arg) + " takes no value" + see;
      if (earlier < values.size()) return std::string(arg) + " given twice; give an option once" + see;
      values.emplace_back();
      option->set({});
      continue;
    }
    if (!value) {
      if (i + 1 == argc) return std::string(arg) + " needs a value" + see;
      value = argv[++i];
    }
    if (earlier < values.size())
      return std::string(arg) + " given twice (" + quoted(values[earlier]) + ", then " + quoted(*value) +
             "); give an option once" + see;
    values.emplace_back(*value);
    if (!option->set(*value))
      return render({.file = arg, .what = "bad value", .text = *value, .allowed = option->expected}) + see;
  }
  const std::string clash = program.check(given);
  return clash.empty() ? clash : clash + see;
}

int main(const Program& program, int argc, char** argv, const std::function<Finished()>& run) {
  // A file-size limit and a console whose reader has gone are write failures
  // the run reports, not reasons to die unheard.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  removeonsignal();

  bool help = false;
  if (const std::string refused = parse(program, argc, argv, help); !refused.empty()) {
    diagnose(program.name, refused);
    return exit_runtime;
  }
  Finished done;
  try {
    if (help) {
      done.console = program.help;
    } else {
      done = run();
    }
  } catch (...) {
    const detail::Failure f = detail::failure(std::current_exception());
    done = Finished{};
    done.status = f.status;
    done.console = f.console;
    done.diagnostic = f.diagnostic;
  }

  int status = done.status;
  errno = 0;
  const bool printed = writeall(STDOUT_FILENO, done.console);
  const int consoleerror = errno;
  diagnose(program.name, done.diagnostic);
  if (done.results.complete && !done.results.files.empty()) {
    try {
      std::vector<ResultBytes> set;
      set.reserve(done.results.files.size());
      for (auto& [name, bytes] : done.results.files) set.push_back({name, std::move(bytes)});
      writeresults(set);
    } catch (...) {
      const detail::Failure f = detail::failure(std::current_exception());
      diagnose(program.name, f.diagnostic);
      status = f.status;
    }
  }
  // The results are in place; a console that lost some of its lines is
  // still a failure the caller must hear of, once the run's work is done.
  if (!printed) {
    diagnose(program.name, std::string("standard output: write failed (") +
                               (consoleerror ? std::strerror(consoleerror) : "unknown error") + ")");
    if (status == exit_done) status = exit_runtime;
  }
  return status;
}

}  // namespace vantorik::shell
