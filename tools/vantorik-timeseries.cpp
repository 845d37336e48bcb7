// vantorik-timeseries: a recorded acceleration history through the site's
// column. Run in a site's folder: it reads layer.csv, depth.csv and S_AG.csv
// when there is one, and the record named by --motion, and writes ts.csv,
// ts_spectra.csv, ts_transfer.csv and ts_surface.csv as one set.
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "output/resultfile.h"
#include "stop.h"
#include "vantorik/vantorik.h"

namespace {

using namespace vantorik;

const char* const help_text =
    "Usage: vantorik-timeseries --motion FILE [--dt S] [--scale F | --pga A] [--input-row N]\n"
    "\n"
    "Linear analysis of a recorded acceleration history through a site's column,\n"
    "in the frequency domain. Run it in the site's folder: it reads layer.csv,\n"
    "depth.csv and S_AG.csv when there is one (for the design spectrum beside the\n"
    "record's), and writes\n"
    "\n"
    "  ts.csv           z, Aabs, Vrel, Drel, gmamax, taumax at the depths of depth.csv\n"
    "  ts_spectra.csv   T, S_input, S_basetop, S_surface[, S_design] (5 % damped)\n"
    "  ts_transfer.csv  f, surface/input Fourier amplitude ratio\n"
    "  ts_surface.csv   t, A_surface, A_basetop over the record's duration\n"
    "\n"
    "  --motion FILE    the record: a PEER NGA .AT2 file (values in g), two\n"
    "                   columns of time and acceleration, or one column of\n"
    "                   accelerations with --dt\n"
    "  --dt S           the step of a one-column record, seconds\n"
    "  --scale F        factor on the values (default 1; 9.80665 for an .AT2\n"
    "                   record, in g, so that the results are in m/s^2)\n"
    "  --pga A          scale the record to this peak acceleration instead\n"
    "  --input-row N    where the record is applied, as S_AG.csv's input row: 0\n"
    "                   within the column at the top of the base, N at the\n"
    "                   outcrop of row N (default: the outcrop of the base row)\n"
    "\n"
    "Exit status: 0 done; 1 out of memory; 2 a bad option, an input file or the\n"
    "record unreadable or malformed, or a result file that cannot be written;\n"
    "3 an input check failed (its message is printed); 4 results that are not\n"
    "finite.\n";

const char* const program = "vantorik-timeseries";

struct Usage {
  std::string message;
};

[[noreturn]] void usage(const std::string& message) { throw Usage{message}; }

double number(std::string_view flag, const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(v))
    usage(std::string(flag) + ": '" + text + "' is not a number");
  return v;
}

struct Options {
  std::string motion;
  MotionOptions record;
  TimeseriesOptions analysis;
  bool help = false;
};

Options options(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      o.help = true;
      return o;
    }
    std::string flag(arg), value;
    const std::size_t eq = arg.find('=');
    if (arg.substr(0, 2) == "--" && eq != std::string_view::npos) {
      flag = std::string(arg.substr(0, eq));
      value = std::string(arg.substr(eq + 1));
    } else if (flag == "--motion" || flag == "--dt" || flag == "--scale" || flag == "--pga" || flag == "--input-row") {
      if (i + 1 >= argc) usage(flag + " needs a value");
      value = argv[++i];
    }
    if (flag == "--motion") {
      if (value.empty()) usage("--motion needs a file name");
      o.motion = value;
    } else if (flag == "--dt") {
      o.record.dt = number(flag, value);
      if (!(*o.record.dt > 0)) usage("--dt: the step must be above 0 s");
    } else if (flag == "--scale") {
      o.record.scale = number(flag, value);
    } else if (flag == "--pga") {
      o.record.pga = number(flag, value);
      if (!(*o.record.pga > 0)) usage("--pga: the peak acceleration must be above 0");
    } else if (flag == "--input-row") {
      const double row = number(flag, value);
      if (row < 0 || row != std::floor(row) || row > 1e9) usage("--input-row: expected a whole number from 0");
      o.analysis.input_row = static_cast<int>(row);
    } else {
      usage("unknown argument '" + flag + "'");
    }
  }
  if (o.motion.empty()) usage("--motion FILE is needed: the record to analyse");
  if (o.record.scale && o.record.pga) usage("give --scale or --pga, not both");
  return o;
}

void diagnose(const std::string& text) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::fprintf(stderr, "%s: %.*s\n", program, static_cast<int>(end - start), text.c_str() + start);
    start = end + 1;
  }
}

// The four files as one set: every name checked, each written beside its
// name, and all put in place together once all are complete.
int commit(const TimeseriesOutcome& out) {
  const std::pair<const char*, const std::string*> results[] = {
      {files::ts, &*out.ts_csv},
      {files::ts_spectra, &*out.ts_spectra_csv},
      {files::ts_transfer, &*out.ts_transfer_csv},
      {files::ts_surface, &*out.ts_surface_csv},
  };
  try {
    ResultSet set;
    prepareresults(set, {files::ts, files::ts_spectra, files::ts_transfer, files::ts_surface});
    for (const auto& [name, bytes] : results) {
      ResultFile f = openresult(set, name);
      // The bytes hold their CR LF line ends already: one record each line.
      std::string_view rest = *bytes;
      while (!rest.empty()) {
        const std::size_t lf = rest.find("\r\n");
        writerow(f, rest.substr(0, lf));
        rest.remove_prefix(lf == std::string_view::npos ? rest.size() : lf + 2);
      }
      closeresult(f);
    }
    commitresults(set);
  } catch (const RunStop& stop) {
    diagnose(stop.message);
    return stop.status;
  }
  return exit_done;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  try {
    o = options(argc, argv);
  } catch (const Usage& u) {
    std::fprintf(stderr, "%s: %s (see %s --help)\n", program, u.message.c_str(), program);
    return exit_runtime;
  }
  if (o.help) {
    std::fputs(help_text, stdout);
    return std::fflush(stdout) == 0 ? exit_done : exit_runtime;
  }
  try {
    removeonsignal();
    const TimeseriesOutcome out = timeseries_folder(".", o.motion, o.record, o.analysis);
    std::fputs(out.console.c_str(), stdout);
    if (!out.diagnostic.empty()) diagnose(out.diagnostic);
    if (std::fflush(stdout) != 0) return exit_runtime;
    if (!out.ts_csv) return out.status;
    const int written = commit(out);
    return written != exit_done ? written : out.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "%s: out of memory\n", program);
    return exit_memory;
  }
}
