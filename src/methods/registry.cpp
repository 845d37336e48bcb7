// The registry: every method by its name, the options each takes, and the
// spellings of the studies. The one place the methods' names are written;
// --method, Python's method=, the iteration and the studies all look here.
// A new method is a folder under methods/ with its factory, and a row below.
#include <algorithm>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "methods/method.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The factories, each in its method's folder.
std::unique_ptr<Method> pullbackmethod(std::string name, const MethodOptions& options);    // methods/pullback
std::unique_ptr<Method> rvtmethod(std::string name, const MethodOptions& options);         // methods/rvt
std::unique_ptr<Method> timeseriesmethod(std::string name, const MethodOptions& options);  // methods/timeseries
std::unique_ptr<Method> nonlinearmethod(std::string name, const MethodOptions& options);   // methods/nonlinear

namespace {

struct Entry {
  const char* name;
  std::unique_ptr<Method> (*make)(std::string, const MethodOptions&);
  // Whether the strain-compatible iteration may follow its strains
  // (vantorik-eql --method, a suite's --iterate, Python's iterate).
  bool iterated;
  std::initializer_list<const char*> takes;  // the programs' options of the method (vantorik-eql's, --curves)
  std::initializer_list<const char*> needs;
};

const Entry registry[] = {
    {"pullback", pullbackmethod, true, {}, {}},
    {"rvt", rvtmethod, true, {"--duration", "--magnitude", "--distance", "--peak-factor", "--modulus"}, {}},
    {"timeseries", timeseriesmethod, true, {"--modulus", "--motion", "--dt", "--scale", "--pga", "--input-row"},
     {"--motion"}},
    // Its soils follow their curves through the record themselves: iterating
    // the layers' moduli on its strains would count the softening twice.
    {"nonlinear", nonlinearmethod, false, {"--motion", "--dt", "--scale", "--pga", "--input-row", "--curves"},
     {"--motion", "--curves"}},
};

const Entry* find(std::string_view name) {
  for (const Entry& e : registry)
    if (name == e.name) return &e;
  return nullptr;
}

bool listed(std::initializer_list<const char*> list, std::string_view option) {
  return std::any_of(list.begin(), list.end(), [&](const char* o) { return option == o; });
}

// "a, b or c"
std::string alternatives(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + ("'" + names[i] + "'");
  return out;
}

// The methods some callers take by what they are, not by a name given them.
const char* const recorded = "timeseries";  // a record's analysis, as vantorik-timeseries runs it
const char* const randomvibration = "rvt";  // the random-vibration analysis, as vantorik-rvt runs it

// The spellings of the studies, in the order the Python studies have told
// them from the start; the C++ names of the same (underscores) are taken too
// but not told. Every other method of the registry is a study's method by
// its name, not iterated.
struct Spelling {
  const char* name;
  const char* method;
  bool iterated;
  const char* strains;  // "" for the method itself
  bool told;
};
const Spelling spellings[] = {
    {"analyse", "pullback", false, "", true},
    {"rvt", "rvt", false, "", true},
    {"iterate", "pullback", true, "", true},
    {"iterate+rvt", "rvt", true, "pullback", true},
    {"eql-rvt", "rvt", true, "", true},
    {"eql-timeseries", "timeseries", true, "", true},
    {"iterate_rvt", "rvt", true, "pullback", false},
    {"eql_rvt", "rvt", true, "", false},
};

}  // namespace

void Method::pass(const Site& probe, EqlPass& pass) {
  // The console follows the pull-back's natural period, whatever the method.
  pass.result = analyse(probe);
  pass.response = run(probe, false);
}

void checkiterated(std::string_view name) {
  const Entry* e = find(name);
  if (e && e->iterated) return;
  throw UsageError("vantorik: the method '" + std::string(name) + (e ? "' is not iterated" : "' is not known") +
                   "; the iterated methods are " + alternatives(iterated_method_names()));
}

std::unique_ptr<Method> makemethod(std::string_view name, const MethodOptions& options) {
  const Entry* e = find(name);
  if (!e) throw UsageError("vantorik: the method '" + std::string(name) + "' is not known; the methods are " +
                           alternatives(method_names()));
  return e->make(e->name, options);
}

}  // namespace vantorik::detail

namespace vantorik {

using namespace detail;

std::vector<std::string> method_names() {
  std::vector<std::string> out;
  for (const Entry& e : registry) out.emplace_back(e.name);
  return out;
}

std::string default_method() { return registry[0].name; }

std::string record_method() { return recorded; }

std::string random_vibration_method() { return randomvibration; }

bool method_known(std::string_view name) { return find(name) != nullptr; }

bool method_takes(std::string_view method, std::string_view option) {
  const Entry* e = find(method);
  return e && listed(e->takes, option);
}

bool method_needs(std::string_view method, std::string_view option) {
  const Entry* e = find(method);
  return e && listed(e->needs, option);
}

std::vector<std::string> methods_taking(std::string_view option) {
  std::vector<std::string> out;
  for (const Entry& e : registry)
    if (listed(e.takes, option)) out.emplace_back(e.name);
  return out;
}

bool method_iterated(std::string_view name) {
  const Entry* e = find(name);
  return e && e->iterated;
}

std::vector<std::string> iterated_method_names() {
  std::vector<std::string> out;
  for (const Entry& e : registry)
    if (e.iterated) out.emplace_back(e.name);
  return out;
}

std::vector<std::string> iterated_methods_taking(std::string_view option) {
  std::vector<std::string> out;
  for (const Entry& e : registry)
    if (e.iterated && listed(e.takes, option)) out.emplace_back(e.name);
  return out;
}

std::vector<OwnOption> method_own_options(std::string_view method) {
  return find(method) ? makemethod(method, MethodOptions{})->ownoptions() : std::vector<OwnOption>{};
}

bool method_own_value(std::string_view method, std::string_view option, std::string_view value) {
  // The method's own reading of it: the one that will read it for the run.
  MethodOptions o;
  o.own.emplace_back(option, value);
  try {
    makemethod(method, o);
    return true;
  } catch (const UsageError&) {
    return false;
  }
}

std::vector<std::string> study_method_names() {
  std::vector<std::string> names;
  for (const Spelling& s : spellings)
    if (s.told) names.emplace_back(s.name);
  // A study gives a method the site and, over a suite of records, each
  // record: a method that needs more is not one of its methods.
  for (const Entry& e : registry)
    if (std::all_of(e.needs.begin(), e.needs.end(), [](const char* n) { return std::string_view(n) == "--motion"; }) &&
        std::find(names.begin(), names.end(), e.name) == names.end())
      names.emplace_back(e.name);
  return names;
}

std::string default_study_method() { return spellings[0].name; }

StudyOptions study_method(std::string_view name) {
  StudyOptions o;
  for (const Spelling& s : spellings)
    if (name == s.name) {
      o.method = s.method;
      o.iterated = s.iterated;
      o.strains = s.strains;
      return o;
    }
  const std::vector<std::string> names = study_method_names();
  if (std::find(names.begin(), names.end(), name) == names.end())
    throw UsageError("method must be " + alternatives(names) + ", not '" + std::string(name) + "'");
  o.method = std::string(name);
  return o;
}

}  // namespace vantorik
