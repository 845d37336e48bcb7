#include "core/failure.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <new>
#include <stdexcept>

#include "core/stop.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

std::string asline(std::string text) {
  if (!text.empty() && text.back() != '\n') text += '\n';
  return text;
}

std::string unlined(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void passinterrupt(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const Interrupted&) {
    throw;
  } catch (...) {
  }
}

Failure failure(std::exception_ptr e) {
  Failure f;
  try {
    std::rethrow_exception(e);
  } catch (const CheckFailed& c) {
    // The check's lines on the console, its English line on standard error.
    f.kind = Failure::Kind::check;
    f.status = c.status;
    f.check = c.failure;
    f.bytes = c.console;
    f.console = asline(c.text);
    if (!c.message.empty()) f.diagnostic = asline(c.message);
  } catch (const InputError& c) {
    f.kind = Failure::Kind::input;
    f.status = c.status;
    f.diagnostic = asline(c.what());
  } catch (const UsageError& c) {
    f.kind = Failure::Kind::usage;
    f.status = c.status;
    f.diagnostic = asline(c.what());
  } catch (const Error& c) {
    f.kind = Failure::Kind::error;
    f.status = c.status;
    f.diagnostic = asline(c.what());
  } catch (const RunStop& stop) {
    f.status = stop.status;
    if (stop.check) {
      const CheckFailed c = checkfailed(*stop.check);
      f.kind = Failure::Kind::check;
      f.check = c.failure;
      f.bytes = c.console;
      f.console = asline(c.text);
      f.diagnostic = asline(c.message);
    } else {
      // As rethrow makes it the library's exception.
      f.kind = stop.status == exit_runtime ? Failure::Kind::input : Failure::Kind::error;
      f.diagnostic = asline(stop.message);
    }
  } catch (const std::bad_alloc&) {
    f.kind = Failure::Kind::memory;
    f.status = exit_memory;
    f.diagnostic = "out of memory\n";
  } catch (const std::filesystem::filesystem_error& c) {
    // Named as the program's own file diagnostics name a file.
    const std::string file = c.path1().empty() ? std::string() : c.path1().string() + ": ";
    f.status = exit_runtime;
    f.diagnostic = asline(file + c.code().message());
  } catch (const std::exception& c) {
    f.status = exit_runtime;
    f.diagnostic = asline(c.what());
  } catch (...) {
    f.status = exit_runtime;
    f.diagnostic = "stopped by an unknown failure\n";
  }
  return f;
}

void rethrow(const RunStop& stop) {
  if (stop.check) throw checkfailed(*stop.check);
  if (stop.status == exit_runtime) throw InputError(stop.status, stop.message);
  throw Error(stop.status, stop.message);
}

bool finite(std::initializer_list<const std::vector<double>*> columns, std::initializer_list<double> values) {
  for (const std::vector<double>* c : columns)
    if (!std::all_of(c->begin(), c->end(), [](double x) { return std::isfinite(x); })) return false;
  return std::all_of(values.begin(), values.end(), [](double x) { return std::isfinite(x); });
}

bool finite(const RvtResult& r) {
  return finite({&r.aabs, &r.drel, &r.strain, &r.stress, &r.input, &r.basetop, &r.surface},
                {r.surface_acceleration, r.max_strain, r.misfit});
}

bool finite(const TimeseriesResult& r) {
  return finite({&r.aabs, &r.vrel, &r.drel, &r.strain, &r.stress, &r.input, &r.basetop, &r.surface, &r.ratio,
                 &r.surface_acceleration, &r.basetop_acceleration});
}

std::string nonfinite(const char* analysis) {
  const std::string whose = analysis ? std::string(analysis) + " " : "";
  return "the " + whose + "results hold numbers that are not finite";
}

double largest(const std::vector<double>& values) {
  double m = 0;
  for (double x : values) {
    if (std::isnan(x)) return x;
    m = std::max(m, x);
  }
  return m;
}

}  // namespace vantorik::detail
