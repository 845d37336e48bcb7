// vantorik-plot's figure: the site and its two result files drawn as nine
// panels on a page of a given physical size.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "svg.h"
#include "vantorik/vantorik.h"

namespace plot {

struct Options {
  bool si = false;          // label values in SI units instead of "input units"
  double width_mm = 297;    // the printed size: A4 landscape by default
  double height_mm = 210;
  bool png = false;         // also render profile.png through rsvg-convert
};

// The unit of a quantity on an axis: its SI unit, "input units", or "–" for a
// number without a unit.
std::string unit(const Options& o, const char* si);

// The printed size of --size: a4, a3 or WxHmm; false for any other text.
bool readsize(std::string_view text, Options& o);
extern const char* const size_expected;

struct Inputs {
  vantorik::Site site;  // layer.csv and S_AG.csv (and depth.csv, read with them)
  vantorik::ModeTable mode;
  vantorik::ResponseTable response;
  // vantorik-rvt's results, when its files are in the folder: laid over the
  // pull-back's, each file on its own panels.
  std::optional<vantorik::RvtTable> rvt;
  std::optional<vantorik::RvtSpectraTable> rvt_spectra;
  // vantorik-timeseries's (or vantorik-eql --method timeseries's) results of
  // a recorded motion, when its files are there: its peak profiles and
  // spectra laid over the others, and its histories on a panel of their own.
  std::optional<vantorik::TsTable> ts;
  std::optional<vantorik::TsSpectraTable> ts_spectra;
  std::optional<vantorik::TsSurfaceTable> ts_surface;
  std::optional<vantorik::TsTransferTable> ts_transfer;  // the record's Fourier ratio, for the amplification
  // vantorik-timeseries --method nonlinear's, when its files are there: its
  // peak profiles and surface spectrum laid over the others, its
  // stress-strain loops on a panel of their own.
  std::optional<vantorik::TsTable> nl;
  std::optional<vantorik::SpectraTable> nl_spectra;
  std::optional<vantorik::NlLoopsTable> nl_loops;
  std::string name;  // the site's name for the title: its folder's
  // The profile the results come from: layer.csv, or vantorik-eql's
  // converged layer_eq.csv (then in site).
  std::string profile = vantorik::files::layer;
};

// Everything the figure needs from a site's folder, read and checked by the
// library before anything is drawn: the site as layer.csv gives it, the
// results as they are.
Inputs readinputs(const std::string& folder);

// The figure must be of one site: the profile whose natural frequency is
// mode.csv's (layer_eq.csv when vantorik-eql left one that gives it, else
// layer.csv) becomes in.site; response.csv's rows (and rvt.csv's, when it is
// there) must be the depths of depth.csv that the column keeps. Results older than the site's files throw
// Error (status 2) saying what to run.
void matchprofile(Inputs& in, const std::string& folder);

// The whole SVG document.
std::string figure(const Inputs& in, const Options& o);

// The start of a document of the options' page: its size, the style sheet,
// the white page; w and h the page in pt.
void openpage(Svg& svg, const Options& o, double& w, double& h);

// What a suite's figure is drawn from: the suite's three files, the site,
// each record's spectra and peaks (ts_spectra.csv and ts.csv of its folder,
// in the records' order) and the random-vibration spectra when the suite
// wrote them.
struct SuiteInputs {
  vantorik::SuiteResult result;
  vantorik::Site site;
  std::vector<vantorik::TsSpectraTable> spectra;
  std::vector<vantorik::TsTable> peaks;
  std::optional<vantorik::RvtSpectraTable> rvt_spectra;
};

// Read from the files vantorik-suite wrote in the folder; throws what the
// readers throw.
SuiteInputs readsuite(const std::string& folder);

// A suite's figure (vantorik-plot --suite): each record's surface spectrum
// with the mean and ±σ, the target, the site's spectrum and the floor; the
// ratios with their mean and ±σ; the peak acceleration, strain and stress by
// depth with their spread.
std::string suitefigure(const SuiteInputs& in, const Options& o);
// The same from the folder's files.
std::string suitefigure(const std::string& folder, const Options& o);

}  // namespace plot
