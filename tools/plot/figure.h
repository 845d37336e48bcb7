// vantorik-plot's figure: the site and its two result files drawn as nine
// panels on a page of a given physical size.
#pragma once

#include <optional>
#include <span>
#include <string>

#include "vantorik/vantorik.h"

namespace plot {

struct Options {
  bool help = false;
  bool si = false;          // label values in SI units instead of "input units"
  double width_mm = 297;    // the printed size: A4 landscape by default
  double height_mm = 210;
  bool png = false;         // also render profile.png through rsvg-convert
};

// The command line (without the program name). A bad option is an Error with
// status 2 whose text says what was wrong.
Options parseoptions(std::span<const char* const> args);

struct Inputs {
  vantorik::Site site;  // layer.csv and S_AG.csv (and depth.csv, read with them)
  vantorik::ModeTable mode;
  vantorik::ResponseTable response;
  // vantorik-rvt's results, when its files are in the folder: laid over the
  // pull-back's, each file on its own panels.
  std::optional<vantorik::RvtTable> rvt;
  std::optional<vantorik::RvtSpectraTable> rvt_spectra;
  std::string name;  // the site's name for the title: its folder's
};

// Everything the figure needs from a site's folder, read and checked by the
// library before anything is drawn.
Inputs readinputs(const std::string& folder);

// The whole SVG document.
std::string figure(const Inputs& in, const Options& o);

}  // namespace plot
