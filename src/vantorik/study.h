// Randomised sites and the runs of a study.
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/curves.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// Randomised sites
//
// Realisations of a site for studies of its uncertainty: Toro's (1995)
// velocity and layering models, the depth of the base, and the curves moved
// by Darendeli's (2001) standard deviations. Realisation i of a seed is the
// same on every machine, whatever order the realisations are made in.

// Toro's velocity model: ln(vs) of each layer is the median's plus ln_std
// times a standard normal, correlated with the layer above by
// rho = (1 - rho_d(h)) rho_t(t) + rho_d(h), rho_d = rho200 ((h + h0)/(200 + h0))^b
// (h <= 200 m; rho200 below), rho_t = rho0 exp(-t / delta); h the depth
// between the two layers' middles, t the distance between them (m).
struct ToroVelocity {
  double ln_std = 0.31;
  double rho0 = 0.99;
  double delta = 3.9;
  double rho200 = 0.98;
  double h0 = 0;
  double b = 0.344;
};

// Toro's (1995) parameters of a site class: "GeoMatrix AB", "GeoMatrix CD",
// "USGS AB", "USGS CD", "USGS A" .. "USGS D". std::invalid_argument otherwise.
ToroVelocity toro_velocity(std::string_view site_class);

// The correlation of two layers at depth h whose middles are t apart.
// Throws std::invalid_argument for a depth or a distance that is not a finite
// number of 0 or more, and for parameters out of their ranges (those realise
// takes).
double toro_correlation(const ToroVelocity& v, double depth, double distance);

// Toro's layering: layer boundaries as a Poisson process of rate
// c3 (z + c1)^c2 per m at depth z.
struct ToroLayering {
  double c1 = 10.86;
  double c2 = -0.89;
  double c3 = 1.98;
};

enum class BaseVariation { fixed, uniform, normal };

struct BaseDepth {
  BaseVariation kind = BaseVariation::fixed;
  double a = 0;  // uniform: the shallowest depth; normal: the mean
  double b = 0;  // uniform: the deepest; normal: the standard deviation (truncated at 2)
};

// Each layer's curves moved as a whole by e_G and e_D standard deviations
// (Darendeli's), e_G and e_D standard normals of this correlation, then kept
// within the bounds, and the damping at half the given value at least. The
// floor of G/G0 keeps a curve moved down by two deviations from reaching
// zero at large strains, where the iteration would then gather all of a
// column's strain into one layer; that of damping, from leaving a layer
// without any.
struct CurveVariation {
  double correlation = -0.5;
  double modulus_min = 0.05, modulus_max = 1;
  double damping_min = 0, damping_max = 0.3;
};

struct Variation {
  std::optional<ToroVelocity> velocity;  // none: the velocities as given
  std::optional<ToroLayering> layering;  // none: the layers as given (cut or extended at the base)
  BaseDepth base;
  std::optional<CurveVariation> curves;  // none: the curves as given
  double max_thickness = 0;              // > 0: layers thicker than this split into equal sublayers (one strain each)
};

struct Realisation {
  Site site;      // the layers of the realisation (each taking the soil of the given site at its middle), same spectrum and depths
  Curves curves;  // a curve per layer, that of the given layer at its middle, varied
};

// Every normal variate is clipped at two standard deviations after being
// scaled by this factor (1.0541...), so that its standard deviation stays 1.
double truncation_inflation();

// Realisation `index` of a seed. Throws std::invalid_argument for parameters
// out of range or an input at an inner row with a varied layering or base.
Realisation realise(const Site& site, const Curves& curves, const Variation& variation, std::uint64_t seed,
                    std::uint64_t index);

// ---------------------------------------------------------------------------
// Studies: one realisation's run

// A study's method: a method of the registry (method_names()), iterated or
// not. Not iterated, the method analyses each realisation. Iterated, the
// strain-compatible iteration runs on the strains of `strains` (the method
// itself when empty) and the method analyses the converged site; when the two
// are one method, what it fits once (the random-vibration motion) serves the
// passes and the converged site alike, as vantorik-eql does.
struct StudyOptions {
  std::string method = default_method();
  bool iterated = false;
  std::string strains;  // the iteration's method, when another than `method`
  EqlOptions eql;       // ratio, tol and max_passes of the iteration
  RvtOptions rvt;       // the random-vibration options of every step that takes them
  // The record of a method that takes one (timeseries), and how it is
  // applied: a study over a suite of records runs each realisation under
  // each record.
  std::optional<Record> motion;
  TimeseriesOptions timeseries;
};

// The study's method of a name: a method of the registry, not iterated; or
// one of the spellings of the Python studies: "analyse" (the pull-back),
// "iterate" (the pull-back iterated), "iterate+rvt" (the pull-back's
// iteration, the converged site analysed by random vibration), "eql-rvt"
// (random vibration iterated), "eql-timeseries" (a record's time series
// iterated), and the same with underscores. Throws
// UsageError naming the names taken for any other.
StudyOptions study_method(std::string_view name);

// The spellings study_method takes, in the order it tells them.
std::vector<std::string> study_method_names();

// The spelling of a study that names no method, the first of them: the
// pull-back, as vantorik.
std::string default_study_method();

struct StudyRow {
  int status = 0;          // 0, or the status the program gives for the failure
  bool converged = true;   // false for an iteration that reached its pass limit, or a failure
  int passes = 0;          // passes of the iteration (0 without one)
  std::string message;     // why it failed or did not converge; empty otherwise
  double base_depth = 0;   // of the realisation
  int layers = 0;          // soil layers of the realisation
  // At the given site's depths (NaN below this realisation's base, or all NaN on failure).
  std::vector<double> acceleration, strain, stress;
  // Methods with spectra: the 5 %-damped surface spectrum and its ratio to the design spectrum.
  std::vector<double> period, surface, ratio;
  // What the method and the iteration warned of on this realisation.
  std::vector<std::string> warnings;
};

// UsageError, in the words of iterate and rvt, for options out of range of
// the method's steps: the iteration's ratio, tol and max_passes for the
// methods that iterate, the random-vibration duration (or magnitude and
// distance) for those with a random-vibration step. A study checks them
// once, before any realisation runs; study_realisation would fail every
// realisation alike.
void check_study_options(const StudyOptions& options);

// Realisation `index` of a seed made by realise and run by the method. Never
// throws: a failure is in status and message, and results that are not all
// finite numbers are a failure of status exit_nonfinite, as the programs
// give it.
StudyRow study_realisation(const Site& site, const Curves& curves, const Variation& variation, std::uint64_t seed,
                           std::uint64_t index, const StudyOptions& options);

}  // namespace vantorik
