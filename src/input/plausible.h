// Warnings for input values no soil or spectrum can have, or that are likely
// given in other units. The input checks let them through, and the analysis
// runs on them as given; the warnings only tell the user. One set for every
// method: the warnings of a site (sitewarnings), to which each method adds its
// own (the natural period, the peak strain, the curves).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/shortest.h"
#include "input/reader.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

// At most this many warning lines, then one line with how many more there are.
inline constexpr std::size_t max_warnings = 20;

// The largest strain a linear analysis can stand for.
inline constexpr double max_linear_strain = 0.01;
// More than any soil takes before it fails: a strain beyond it is a units slip.
inline constexpr double any_soil_strain = 0.1;

// site_warnings: the warnings of a site's values, as every method begins
// its own: in file and row order, capped at max_warnings with one more line
// counting the rest, each without the "warning: " in front. Empty when
// every value is plausible.
std::vector<std::string> sitewarnings(const Site& site);

// The depths a list gave and how many of them lie outside the column, for a
// site whose depths went elsewhere as they were read (vantorik's run).
struct DepthCount {
  std::int64_t listed = 0;
  std::int64_t dropped = 0;
};
std::vector<std::string> sitewarnings(const Site& site, const DepthCount& depths);

// The same as the first of a result's warnings, each of kind site.
std::vector<Warning> sitekind(const Site& site);
std::vector<Warning> sitekind(const Site& site, const DepthCount& depths);

// Notes in the site's warnings what a file's text shows that its numbers
// cannot: a decimal comma among semicolons, which the reader takes for a
// separator.
void notetext(Site& site, const InputFile& f);

// What drives the column whose strains are judged: the design spectrum
// (pull-back, random vibration) or a recorded motion.
enum class StrainDriver { spectrum, record };

// Whose words the strain warning takes: vantorik's own run keeps the words
// its console and tests have always had; the other programs and the library
// tell a strain a soil can take from one no soil can.
enum class StrainWords { companion, vantorik };

// The warning for a peak strain beyond max_linear_strain at a depth, in the
// results of the file named; empty when the strain is within it. Beyond
// any_soil_strain no soil holds together, and the units slip most likely
// behind it for what drives the column is named; below, the strain is real
// but beyond what the equivalent-linear analysis represents.
std::string strainnote(const char* file, double strain, double depth, StrainDriver driver = StrainDriver::spectrum,
                       StrainWords words = StrainWords::companion);

// The warning for a column without damping in any row, under the
// random-vibration analysis; empty when a row has some.
std::string dampingnote(const Site& site);

// A random-vibration motion that matches the design spectrum less closely
// than this rms misfit is told of: its peaks then answer to another spectrum
// than the one given.
inline constexpr double misfit_warning = 0.05;

// The warning for such a motion, by its rms misfit; empty within the limit.
std::string misfitnote(double misfit);

// What analyse, rvt, iterate and timeseries add to the site's warnings: a
// note of its kind, unless it is empty or there already.
void addnote(std::vector<Warning>& notes, WarningKind kind, std::string note);
std::vector<Warning> rvtnotes(const Site& site, const RvtResult& r, double max_strain_depth);
// The iteration's, by what drives its method's column; the method adds its
// own after them.
std::vector<Warning> eqlnotes(const Site& site, const Curves& curves, const EqlResult& r, StrainDriver driver);
std::vector<Warning> timeseriesnotes(const Site& site, const TimeseriesResult& r);


// The warning for an input file that did not exist and was created empty.
std::string createdwarning(std::string_view name);

}  // namespace vantorik::detail