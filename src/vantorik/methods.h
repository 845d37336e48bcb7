// The methods by name: the one registry that vantorik-eql's --method,
// Python's method=, the iteration and the studies all take a method from.
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/timeseries.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// Methods by name

// What the methods of the registry may take; each looks at its own.
struct MethodOptions {
  RvtOptions rvt;                // the random-vibration analysis's options
  // A recorded motion: the record (needed by the methods that take one) and
  // where and how it is applied.
  std::optional<Record> motion;
  TimeseriesOptions timeseries;
};

// The names of the methods, in the registry's order ("pullback", "rvt",
// "timeseries", ...).
std::vector<std::string> method_names();

// The registry's first method, the pull-back: the method of an iteration or a
// study that names none.
std::string default_method();

// The registry's method of a recorded motion as vantorik-timeseries runs it:
// a suite's method unless it is given another, its records' runs then that
// program's own.
std::string record_method();

// The registry's random-vibration method, as vantorik-rvt runs it: a suite's
// analysis of its target beside the records.
std::string random_vibration_method();

// Whether a method of this name is in the registry.
bool method_known(std::string_view name);

// The options of the method beyond the common ones, by the names vantorik-eql
// gives them ("--duration", "--modulus", "--motion", ...): whether the method
// takes it, and whether it needs it.
bool method_takes(std::string_view method, std::string_view option);
bool method_needs(std::string_view method, std::string_view option);

// The methods that take an option, in the registry's order.
std::vector<std::string> methods_taking(std::string_view option);

}  // namespace vantorik
