// The module's exceptions and warnings, and long calls run without the GIL
// and stopped by Ctrl-C.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "common.h"

namespace vpy {

// The library's warnings as Python warnings of the module's category, one per
// line; under -W error the first becomes the exception.
void warn(const std::vector<vantorik::Warning>& warnings);

// Library text as a Python str. A diagnostic may quote input bytes that are
// not UTF-8; they must not turn an error report into a decoding error.
py::str text(const std::string& s);

// ---------------------------------------------------------------------------
// Long calls: run without the GIL, and stopped by Ctrl-C within a fraction of
// a second. On the main thread the library's interrupt check runs Python's
// signal handlers every 50 ms; what they raise (KeyboardInterrupt) stays set
// on the thread and is raised when the call has unwound. Calls on other
// threads, where Python runs no handlers, stop when interrupt_calls() is
// called (vantorik.study does so when its main thread is interrupted).

extern std::atomic<std::uint64_t> interrupts;
extern unsigned long main_thread;

template <class F>
auto released(F&& call) -> decltype(call()) {
  const std::uint64_t seen = interrupts.load();
  const bool main = PyThread_get_thread_ident() == main_thread;
  auto last = std::chrono::steady_clock::now();
  const vantorik::InterruptCheck check([&]() {
    if (interrupts.load(std::memory_order_relaxed) != seen) return true;
    if (!main) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - last < std::chrono::milliseconds(50)) return false;
    last = now;
    py::gil_scoped_acquire hold;
    return PyErr_CheckSignals() != 0;
  });
  try {
    py::gil_scoped_release unlocked;
    return call();
  } catch (const vantorik::Interrupted&) {
    if (!PyErr_Occurred()) PyErr_SetNone(PyExc_KeyboardInterrupt);
    throw py::error_already_set();
  }
}

}  // namespace vpy
