// A site: its layers, spectrum and depths, read from its files.
// Included by <vantorik/vantorik.h> with the others.
#pragma once

#include <vantorik/errors.h>

namespace vantorik {

// ---------------------------------------------------------------------------
// A site and its analysis

struct Layer {
  double top = 0;          // top depth
  double density = 0;
  double velocity = 0;     // shear-wave velocity
  double coefficient = 1;  // velocity coefficient: design velocity = coefficient * velocity
  double damping = 0;      // damping ratio, a fraction
};

struct SpectrumPoint {
  double period = 0;
  double acceleration = 0;  // as given: the scale factor is applied by the analysis
};

struct Site {
  std::vector<Layer> layers;              // from the surface down; the last row is the base
  double scale = 1;                       // scale factor of the accelerations
  int input_row = 0;                      // 0: the spectrum is at the top of the base; q: at the outcrop of row q
  std::vector<SpectrumPoint> spectrum;    // increasing periods
  std::vector<double> depths;             // as listed; those outside the column are dropped
  // What reading the files' text noticed that the numbers cannot show (a
  // decimal comma among semicolons), as warnings; every method passes them on.
  std::vector<std::string> warnings;
};

// The warnings of a site: values the checks let through that are likely
// mistakes (a damping ratio of 1 or more, a density between 3 and 1000, a
// value that is not a positive number, depths outside the column) and the
// site's own warnings, in file and row order, at most 20 and a line counting
// the rest. Each is a line of text without "warning: " in front; the programs
// print them on standard error after "warning: ". Every method adds its own
// to these (Result, RvtResult and EqlResult hold them).
std::vector<std::string> site_warnings(const Site& site);

// ---------------------------------------------------------------------------
// Input files

// A site from the bytes of its three files, read by the program's record
// reader, and checked as the program checks it. Throws InputError for
// malformed text (status 2), CheckFailed for a failed check (status 3).
Site parse_site(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv);

// The same from the three files in a folder; a missing or unreadable file is
// an InputError (status 2). Nothing is created.
Site read_site(const std::string& folder);

}  // namespace vantorik
