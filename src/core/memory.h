// The memory a run may have: what a size asked for by an input (a window of
// samples, an array of rows) is weighed against before any of it is asked
// for, so that a request beyond the machine is refused at once with its
// cause, not run until the system stops it.
#pragma once

namespace vantorik::detail {

struct MemoryRoom {
  double bytes;      // the least of the limits below that are set
  const char* what;  // which one: "the machine's physical memory", "the address-space limit", ...
};

// The machine's physical memory, or less: the process's address-space or data
// limit (ulimit -v, -d) or its control group's memory limit, whichever is set
// and least.
MemoryRoom memoryroom();

}  // namespace vantorik::detail
