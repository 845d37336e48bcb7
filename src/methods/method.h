// The one interface every method of the registry gives: a site analysed
// into the one results type, what an iteration on its strains needs of it,
// and what vantorik-eql writes and prints of the converged site. Each method
// implements it in its own folder; methods/registry.cpp names them.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "input/plausible.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The peaks and spectra a record's or a spectrum's result holds under the
// same names, as the one results type; its surface peak by the name the
// method gives it.
template <class Result>
Response peaks_of(const std::string& method, const Result& r, double surface_acceleration) {
  Response out;
  out.method = method;
  out.depth = r.z;
  out.acceleration = r.aabs;
  out.displacement = r.drel;
  out.strain = r.strain;
  out.stress = r.stress;
  out.surface_acceleration = surface_acceleration;
  out.spectra = {r.period, r.design, r.input, r.basetop, r.surface};
  out.warnings = r.warnings;
  return out;
}

// What vantorik-eql adds of the method's own analysis of the converged site:
// its files and the comparison with the pull-back on the console.
struct ConvergedFiles {
  std::string label;                  // the method's column of the comparison ("RVT")
  double surface = 0;                 // its surface peak acceleration
  std::vector<double> strain;         // its peak strains at the site's depths
  std::string note;                   // the comparison's closing line, with its line end
  std::vector<std::pair<std::string, std::string>> files;  // name and bytes, in the order written
  std::vector<Warning> warnings;      // its warnings on the converged site
  bool finite = true;                 // false: the files hold numbers that are not finite
  std::string nonfinite;              // then the diagnostic line, with its line end
};

// A method's run as a program of its own on a site (vantorik-timeseries
// --method): its console, its files, its warnings, and whether the files
// hold finite numbers only.
struct OwnRun {
  std::string console;                                     // UTF-8, LF
  std::vector<std::pair<std::string, std::string>> files;  // name and bytes, in the order written
  std::vector<Warning> warnings;
  bool finite = true;
  // Its files of the peaks by depth (ts.csv's layout) and of the spectra
  // (every spectra file's), for a caller that reads them (a suite).
  std::string peaks, spectra;
};

class Method {
 public:
  explicit Method(std::string name) : name_(std::move(name)) {}
  virtual ~Method() = default;
  Method(const Method&) = delete;
  Method& operator=(const Method&) = delete;

  // The registry's name of the method.
  const std::string& name() const { return name_; }

  // The programs' own check that a site suits the method, beyond the
  // readers' (a design spectrum a motion can be fitted to), as the message
  // of a failed check (status 3); empty when it does.
  virtual std::string fault(const Site&) const { return {}; }

  // The method's own options checked before any site is read (a study's,
  // before its realisations): throws UsageError for one out of range, as
  // prepare() would.
  virtual void checkoptions() const {}

  // Once for a site, before its analyses and the passes of an iteration on
  // it: what does not change from pass to pass (the fitted motion, the
  // record's transform). Throws UsageError for options out of range or what
  // the method needs and does not have.
  virtual void prepare(const Site&) {}

  // The curves of the site's layers, for a method whose soils follow them
  // through the motion themselves (one that takes --curves); given before
  // prepare().
  virtual void curves(const Curves&) {}

  // The options of the method's own beyond MethodOptions' members, which it
  // reads from MethodOptions::own: what the programs offer of them.
  virtual std::vector<OwnOption> ownoptions() const { return {}; }

  // The analysis at the site's depths: with spectra, or the peaks alone.
  virtual Response run(const Site& site, bool spectra) = 0;

  // One pass of an iteration at the probe's depths: pass.result (the
  // pull-back, whatever the method: the console follows its natural period),
  // pass.response (the strains the iteration reads) and the method's own
  // result. By default the pull-back and run(probe, false).
  virtual void pass(const Site& probe, EqlPass& pass);

  // A caller that reads of each pass the strains alone (a study, which keeps
  // nothing else of its passes): a method may then leave out the rest of a
  // pass (the pull-back, the other peaks); the strains are the same bits.
  void strainsonly(bool yes) { strainsonly_ = yes; }
  bool strainsonly() const { return strainsonly_; }

  // The complex modulus of the method's column: the damping a curve gives
  // the next pass must suit it.
  virtual Modulus modulus() const { return Modulus::seed; }

  // What drives the method's column, for the warning of a large strain.
  virtual StrainDriver driver() const { return StrainDriver::spectrum; }

  // The console lines of an iteration on the method, before its passes.
  virtual std::string iterationlines(const EqlResult&) const { return {}; }

  // How the console names the surface peak acceleration of a pass, after
  // "surface peak acceleration": " (RVT, absolute)".
  virtual std::string surfacelabel() const { return {}; }

  // The iteration's warnings on the method, after the strain's.
  virtual void iterationnotes(const EqlResult&, std::vector<Warning>&) const {}

  // vantorik-eql's console lines of the method before the iteration's own.
  virtual std::string programlines() const { return {}; }

  // vantorik-eql's files of the method for the converged site, analysed by
  // it under what prepare() fixed; none for the pull-back, whose files are
  // vantorik's own.
  virtual std::optional<ConvergedFiles> converged(const Site&) { return std::nullopt; }

  // The method's run as a program of its own on a site, under what prepare()
  // fixed; none for a method without one.
  virtual std::optional<OwnRun> ownrun(const Site&) { return std::nullopt; }

 private:
  std::string name_;
  bool strainsonly_ = false;
};

// The method of the registry of this name (method_names()), with the
// options it takes; the options must outlive it. Throws UsageError for a
// name not in the registry.
std::unique_ptr<Method> makemethod(std::string_view name, const MethodOptions& options);

// Throws UsageError, naming the iterated methods, for a name that is not a
// method the iteration may follow (method_iterated).
void checkiterated(std::string_view name);

// The iteration on a method prepared for the site: any method of the
// interface; a caller that takes one by its name checks it first
// (checkiterated).
EqlResult iterate(const Site& site, const Curves& curves, const EqlOptions& options, Method& method);

// The pull-back's Response of its Result: the peaks, the first mode's surface
// acceleration, no spectra.
Response pullbackresponse(const Result& r);

}  // namespace vantorik::detail
