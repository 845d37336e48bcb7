// The recorded-motion analysis: the column's transfer through the record
// against closed forms, the response spectrum against exact solutions of the
// oscillator, the random-vibration peaks against the mean of random-phase
// records, the result files, and vantorik-timeseries run in a site's folder.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "methods/rvt/motion.h"
#include "core/column.h"
#include "methods/rvt/rvt.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

using namespace testutil;
using namespace vantorik;
using namespace vantorik::detail;
namespace fs = std::filesystem;

namespace {

constexpr double pi = std::numbers::pi;

// A fixed 64-bit generator (splitmix64): the same records on every machine.
struct Random {
  std::uint64_t state;
  double uniform() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }
};

Record whitenoise(std::size_t n, double dt, std::uint64_t seed) {
  Record r;
  r.dt = dt;
  Random g{seed};
  for (std::size_t i = 0; i < n; ++i) r.acceleration.push_back(2 * g.uniform() - 1);
  return r;
}

Site uniformsite(double h, double vs1, double xi1, double rho2, double vs2, double xi2) {
  Site s;
  s.layers = {{0, 1.8, vs1, 1, xi1}, {h, rho2, vs2, 1, xi2}};
  s.depths = {0, h / 2, h};
  return s;
}

// A uniform damped layer over a base, driven by white noise: the surface over
// the input Fourier amplitude, taken from the surface history, is the closed
// form at every frequency of the analysis up to 25 Hz. On an elastic base
// the record is the outcrop motion of the base; at the top of the base
// (input row 0) the base does not matter and the layer stands on a rigid one.
TEST(TimeseriesTransfer, UniformLayerMatchesClosedForms) {
  using C = std::complex<double>;
  const struct {
    const char* why;
    int input_row;
    double xi1, rho2, vs2;
  } cases[] = {
      {"elastic base, outcrop input", 2, 0.05, 2.0, 400},
      {"elastic base, stiff and light damping", 2, 0.02, 2.2, 900},
      {"rigid base: input within at the top of the base", 0, 0.05, 2.0, 400},
  };
  const double h = 20, vs1 = 150;
  const Record rec = whitenoise(4096, 0.01, 7);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const Site site = uniformsite(h, vs1, c.xi1, c.rho2, c.vs2, 0.02);
    TimeseriesOptions o;
    o.input_row = c.input_row;
    const TimeseriesResult r = timeseries(site, rec, o);
    ASSERT_EQ(r.frequency.size(), r.window / 2);
    const C v1 = vs1 * std::sqrt(C(1, 2 * c.xi1));
    const C v2 = c.vs2 * std::sqrt(C(1, 2 * 0.02));
    const C alpha = (1.8 * v1) / (c.rho2 * v2);
    double worst = 0;
    std::size_t checked = 0;
    for (std::size_t k = 0; k < r.frequency.size() && r.frequency[k] <= 25; ++k) {
      const C kh = 2 * pi * r.frequency[k] * h / v1;
      const double exact = c.input_row == 0 ? 1 / std::abs(std::cos(kh))
                                            : 1 / std::abs(std::cos(kh) + C(0, 1) * alpha * std::sin(kh));
      worst = std::max(worst, std::fabs(r.ratio[k] / exact - 1));
      ++checked;
    }
    EXPECT_GT(checked, 1000u);
    EXPECT_LT(worst, 0.005);
  }
}

// A record put in at the top of the base under an undamped layer too thin to
// matter comes out at the surface as it went in, sample for sample.
TEST(TimeseriesTransfer, ThinUndampedLayerPassesTheRecordUnchanged) {
  Site site;
  site.layers = {{0, 1.8, 200, 1, 0}, {1e-6, 2.0, 400, 1, 0.02}};
  site.depths = {0};
  const Record rec = whitenoise(1000, 0.005, 11);
  TimeseriesOptions o;
  o.input_row = 0;
  const TimeseriesResult r = timeseries(site, rec, o);
  ASSERT_EQ(r.surface_acceleration.size(), rec.acceleration.size());
  double worst = 0;
  for (std::size_t i = 0; i < rec.acceleration.size(); ++i) {
    worst = std::max(worst, std::fabs(r.surface_acceleration[i] - rec.acceleration[i]));
    EXPECT_EQ(r.input_acceleration[i], rec.acceleration[i]);
  }
  EXPECT_LT(worst, 1e-9);
  double peak = 0;
  for (double a : rec.acceleration) peak = std::max(peak, std::fabs(a));
  EXPECT_NEAR(r.aabs[0], peak, 1e-9);
  EXPECT_NEAR(r.surface_peak, peak, 1e-9);
  EXPECT_LT(r.drel[0], 1e-9);
}

// The oscillator u'' + 2 z w u' + w^2 u = -sin(W t) for 0 <= t <= pi / W
// (a half-sine pulse), then free: its exact displacement at time t.
double halfsine(double w, double z, double W, double t) {
  const double wd = w * std::sqrt(1 - z * z);
  const double d = (w * w - W * W) * (w * w - W * W) + (2 * z * w * W) * (2 * z * w * W);
  const double c = -(w * w - W * W) / d, s = 2 * z * w * W / d;  // particular: c sin + s cos
  const double e = -s, f = (z * w * e - c * W) / wd;             // homogeneous from rest
  auto forced = [&](double x, double& u, double& v) {
    const double ex = std::exp(-z * w * x);
    u = c * std::sin(W * x) + s * std::cos(W * x) + ex * (e * std::cos(wd * x) + f * std::sin(wd * x));
    v = c * W * std::cos(W * x) - s * W * std::sin(W * x) +
        ex * ((-z * w * e + wd * f) * std::cos(wd * x) + (-z * w * f - wd * e) * std::sin(wd * x));
  };
  const double td = pi / W;
  double u, v;
  if (t <= td) {
    forced(t, u, v);
    return u;
  }
  forced(td, u, v);
  const double x = t - td;
  return std::exp(-z * w * x) * (u * std::cos(wd * x) + (v + z * w * u) / wd * std::sin(wd * x));
}

// The response spectrum against the exact solution of the oscillator: under a
// half-sine pulse (the peak during the pulse for short periods, in free
// vibration after it for long ones), and under a long harmonic brought up
// and down slowly, whose peak is the steady-state amplitude.
// A long record's analysis asks whether to stop before each transform and
// every few thousand frequencies, not only once a depth: with one depth and
// neither spectra nor motions (a pass of an iteration), a window of 2^18
// samples once went a second and more between two checks.
TEST(TimeseriesInterrupt, ChecksGrowWithTheWindow) {
  Site s = uniformsite(10, 200, 0.05, 2.1, 800, 0.02);
  s.depths = {5};
  TimeseriesOptions o;
  o.spectra = false;
  o.motions = false;
  for (std::size_t samples : {std::size_t{1} << 12, std::size_t{1} << 17}) {
    std::size_t checks = 0;
    const InterruptCheck counting([&] {
      ++checks;
      return false;
    });
    const TimeseriesResult r = timeseries(s, whitenoise(samples, 0.01, 1), o);
    EXPECT_GE(checks, r.window / 2 / 4096) << samples << " samples, a window of " << r.window;
  }
  // And a check that says stop ends the call.
  const InterruptCheck stop([] { return true; });
  EXPECT_THROW(timeseries(s, whitenoise(std::size_t{1} << 12, 0.01, 1), o), Interrupted);
}

TEST(ResponseSpectrum, MatchesExactSolutions) {
  const double dt = 0.001, W = 2 * pi / 0.45;
  std::vector<double> pulse;
  for (int i = 0; i < 8000; ++i) {
    const double t = i * dt;
    pulse.push_back(t <= pi / W ? std::sin(W * t) : 0.0);
  }
  // A weak pulse, a long quiet stretch, then the full pulse: the stepping
  // may stop early only once nothing to come can raise a peak.
  const double late = 4.0;
  std::vector<double> twice(pulse.size() + 4000, 0.0);
  for (std::size_t i = 0; i < pulse.size(); ++i) {
    twice[i] += 0.05 * pulse[i];
    twice[i + 4000] += pulse[i];
  }
  struct Record {
    const char* what;
    const std::vector<double>& a;
    std::function<double(double w, double z, double t)> exact;  // the oscillator's displacement
  };
  const Record records[] = {
      {"pulse", pulse, [&](double w, double z, double t) { return halfsine(w, z, W, t); }},
      {"weak pulse, then the pulse", twice,
       [&](double w, double z, double t) {
         return 0.05 * halfsine(w, z, W, t) + (t >= late ? halfsine(w, z, W, t - late) : 0.0);
       }},
  };
  const std::vector<double> periods = {0.05, 0.2, 0.5, 1, 3};
  for (const Record& r : records)
    for (double z : {0.0, 0.05, 0.2}) {
      const std::vector<double> sa = response_spectrum(r.a, dt, periods, z);
      for (std::size_t j = 0; j < periods.size(); ++j) {
        SCOPED_TRACE(std::string(r.what) + ", T " + std::to_string(periods[j]) + ", damping " + std::to_string(z));
        const double w = 2 * pi / periods[j];
        double peak = 0;
        for (std::size_t i = 0; i < r.a.size(); ++i)
          peak = std::max(peak, std::fabs(r.exact(w, z, static_cast<double>(i) * dt)));
        EXPECT_NEAR(sa[j] / (w * w * peak), 1, 1e-3);
      }
    }
  for (double ratio : {0.5, 1.0, 2.0}) {
    SCOPED_TRACE("harmonic at " + std::to_string(ratio) + " times the oscillator's frequency");
    const double T = 0.4, w = 2 * pi / T, Wh = ratio * w, z = 0.05;
    const double step = (2 * pi / Wh) / 200, ramp = 100 * (2 * pi / Wh), end = 2 * ramp + 300 * (2 * pi / Wh);
    std::vector<double> h;
    for (int i = 0; i * step < end; ++i) {
      const double t = i * step;
      const double rise = t < ramp ? std::sin(pi / 2 * t / ramp) : t > end - ramp ? std::sin(pi / 2 * (end - t) / ramp) : 1.0;
      h.push_back(rise * rise * std::sin(Wh * t));
    }
    const double steady = 1 / std::sqrt((w * w - Wh * Wh) * (w * w - Wh * Wh) + (2 * z * w * Wh) * (2 * z * w * Wh));
    EXPECT_NEAR(response_spectrum(h, step, {T}, z)[0] / (w * w * steady), 1, 1e-3);
  }
}

// The oscillators are stepped in pairs and blocks: an ordinate must not
// depend on its neighbours, nor on where its period falls in a block (a
// last block short of periods among them), to the last bit.
TEST(ResponseSpectrum, EachPeriodAsIfAlone) {
  std::vector<double> record;
  for (int i = 0; i < 3000; ++i) record.push_back(std::sin(0.013 * i * i) * std::exp(-0.001 * i));
  for (std::size_t count : {1, 2, 3, 8, 11}) {
    std::vector<double> periods;
    for (std::size_t j = 0; j < count; ++j) periods.push_back(0.03 * std::pow(1.7, static_cast<double>(j)));
    const std::vector<double> together = response_spectrum(record, 0.01, periods, 0.05);
    ASSERT_EQ(together.size(), count);
    for (std::size_t j = 0; j < count; ++j)
      EXPECT_EQ(together[j], response_spectrum(record, 0.01, {periods[j]}, 0.05)[0]) << count << " periods, " << j;
  }
}

// Random-phase records with the Fourier amplitudes of vantorik-rvt's fitted
// motion, each one duration long: the mean of their peaks through the
// time-series analysis is the random-vibration peak, at the surface and at
// the middle of every layer.
TEST(TimeseriesRvt, MeanPeaksOfRandomPhaseRecordsAreTheRvtPeaks) {
  Site site = read_site(sourcepath("examples/layered").string());
  const detail::Column c = detail::column(site);
  site.depths = {0};
  for (int m = 0; m < c.n; ++m) site.depths.push_back(c.top[m] + c.h[m] / 2);
  const RvtOptions ro;
  const RvtResult rv = rvt(site, ro);
  const Motion motion = detail::fitmotion(site, ro).motion;
  const std::vector<double>& g = motion.grid.f;
  auto amplitude = [&](double f) {
    if (f < g.front() || f > g.back()) return 0.0;
    const std::size_t i = std::min<std::size_t>(std::upper_bound(g.begin(), g.end(), f) - g.begin(), g.size() - 1);
    const double t = std::log(f / g[i - 1]) / std::log(g[i] / g[i - 1]);
    return std::exp(std::log(motion.amp[i - 1]) + t * std::log(motion.amp[i] / motion.amp[i - 1]));
  };
  // Each record is one duration of a stationary motion of period 8 durations
  // or more (its Fourier amplitudes scaled so that its energy over the
  // duration is the motion's), sampled above twice its top frequency.
  double dt = 1;
  while (1 / (2 * dt) < 1.25 * g.back()) dt /= 2;
  std::size_t n = 1;
  while (static_cast<double>(n) * dt < 8 * rv.duration) n <<= 1;
  const double window = static_cast<double>(n) * dt;
  const std::size_t samples = static_cast<std::size_t>(rv.duration / dt);
  const double gain = 2 * std::sqrt(window / rv.duration) / window;
  TimeseriesOptions o;
  o.input_row = site.input_row;
  o.spectra = false;
  const int records = 200;
  std::vector<double> sum(site.depths.size(), 0.0);
  Random phases{20261216};
  std::vector<double> amp(n / 2 + 1, 0.0);
  for (std::size_t k = 1; k < n / 2; ++k) amp[k] = amplitude(static_cast<double>(k) / window) * gain / 2;
  std::vector<std::complex<double>> spectrum(n / 2 + 1);
  std::vector<double> history(n);
  const fftw_plan inverse = fftw_plan_dft_c2r_1d(static_cast<int>(n), reinterpret_cast<fftw_complex*>(spectrum.data()),
                                                 history.data(), FFTW_ESTIMATE);
  for (int m = 0; m < records; ++m) {
    for (std::size_t k = 1; k < n / 2; ++k) spectrum[k] = std::polar(amp[k], 2 * pi * phases.uniform());
    fftw_execute(inverse);
    Record rec;
    rec.dt = dt;
    rec.acceleration.assign(history.begin(), history.begin() + static_cast<std::ptrdiff_t>(samples));
    const TimeseriesResult r = timeseries(site, rec, o);
    sum[0] += r.aabs[0];
    for (std::size_t p = 1; p < site.depths.size(); ++p) sum[p] += r.strain[p];
  }
  fftw_destroy_plan(inverse);
  for (std::size_t p = 0; p < site.depths.size(); ++p) {
    SCOPED_TRACE(p == 0 ? "surface acceleration" : "strain at the middle of layer " + std::to_string(p));
    const double rvtpeak = p == 0 ? rv.aabs[0] : rv.strain[p];
    EXPECT_NEAR(sum[p] / records / rvtpeak, 1, 0.05);
  }
}

}  // namespace

namespace {

const char* const result_names[] = {files::ts, files::ts_spectra, files::ts_transfer, files::ts_surface};

void copysite(const fs::path& from, const fs::path& to) {
  for (const char* name : {files::layer, files::spectrum, files::depth}) fs::copy_file(from / name, to / name);
}

std::string recordpath() { return sourcepath("examples/timeseries/NIS090.AT2").string(); }

}  // namespace

// The program in a copy of the layered example: the four files are the
// library's bytes for the same site and record, and the example's committed
// files are what it writes.
TEST(TimeseriesProgram, WritesTheLibrarysFilesAsTheExampleHasThem) {
  TempDir tmp;
  copysite(sourcepath("examples/layered"), tmp.path);
  const testutil::Result run = runtool("vantorik-timeseries", tmp.path, " --motion " + recordpath());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const TimeseriesOutcome out = timeseries_folder(tmp.path.string(), recordpath());
  EXPECT_EQ(run.out, out.console);
  EXPECT_NE(run.out.find("the record is in g, the site in m/s^2"), std::string::npos);
  const std::string* bytes[] = {&*out.ts_csv, &*out.ts_spectra_csv, &*out.ts_transfer_csv, &*out.ts_surface_csv};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(result_names[i]);
    EXPECT_EQ(readfile(tmp.path / result_names[i]), *bytes[i]);
    EXPECT_EQ(readfile(sourcepath("examples/layered") / result_names[i]), *bytes[i]);
  }
  EXPECT_EQ(out.ts_spectra_csv->substr(0, out.ts_spectra_csv->find('\r')), labels::ts_spectra_design_header);
}

// Faults end the run with status 2, name what is wrong, and leave no file.
TEST(TimeseriesProgram, FaultsGiveStatusTwoAndWriteNothing) {
  const struct {
    const char* why;
    std::string args, record, err;
  } cases[] = {
      {"no record named", "", "", "vantorik-timeseries: --motion FILE is needed"},
      {"an unknown option", "--motion r.txt --bogus 1", "", "vantorik-timeseries: unknown argument \"--bogus\""},
      {"a record named twice: neither taken silently", "--motion r.txt --dt 0.01 --motion=other.txt", "1\n",
       "vantorik-timeseries: --motion given twice (\"r.txt\", then \"other.txt\"); give an option once "
       "(see vantorik-timeseries --help)\n"},
      {"scale and peak together", "--motion r.txt --dt 0.01 --scale 2 --pga 1", "1\n",
       "vantorik-timeseries: give --scale or --pga, not both"},
      {"a record missing", "--motion missing.AT2", "", "vantorik-timeseries: missing.AT2: cannot open the record"},
      {"a value in g beyond any number once scaled: named with its line, before any analysis", "--motion r.AT2", "",
       "vantorik-timeseries: r.AT2, line 6: an acceleration of inf m/s^2 (times the scale 9.80665)"},
      {"a scale that takes the record beyond any acceleration", "--motion r.AT2 --scale 1e308", "",
       "vantorik-timeseries: r.AT2, line 5: an acceleration of 1e+307 m/s^2 (times the scale 1e+308)"},
      {"a peak beyond any acceleration", "--motion r.AT2 --pga=1e308", "",
       "vantorik-timeseries: motion: the peak acceleration 1e+308 is beyond the 1e+30 m/s^2 a record may reach\n"},
      {"a NaN in the record", "--motion=r.txt --dt=0.01", "0.1\nnan\n",
       "vantorik-timeseries: r.txt, line 2: not a finite number in value 1 (\"nan\")"},
      {"a step so small that no window holds the column's response (ms given as s)", "--motion r.txt --dt 1e-9",
       "0.1\n0.2\n", "vantorik-timeseries: timeseries: 2 values at a step of 1e-09 s, and "},
      {"an input row below the base", "--motion r.txt --dt 0.01 --input-row 9", "0.1\n0.2\n",
       "vantorik-timeseries: timeseries: input row 9 is outside the site: 0 (within the column at the top of the base) "
       "to 2 (the outcrop of the base row)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    TempDir tmp;
    copysite(sourcepath("examples/uniform"), tmp.path);
    if (!c.record.empty()) writefile(tmp.path / "r.txt", c.record);
    writefile(tmp.path / "r.AT2", "PEER\nX\nUNITS OF G\nNPTS= 3, DT= 0.01\n0.1 -0.2\n1e308\n");
    const auto before = listing(tmp.path);
    const testutil::Result run = runtool("vantorik-timeseries", tmp.path, " " + c.args);
    EXPECT_EQ(run.status, exit_runtime);
    EXPECT_EQ(run.err.rfind(c.err, 0), 0u) << run.err;
    EXPECT_EQ(listing(tmp.path), before);
  }
}

// A result name that is a folder is refused as a folder, not as a file
// without permission, whichever of the set it is, and nothing is written.
TEST(TimeseriesProgram, AResultNameThatIsAFolderIsSaidToBeOne) {
  for (const char* name : result_names) {
    SCOPED_TRACE(name);
    TempDir tmp;
    copysite(sourcepath("examples/uniform"), tmp.path);
    writefile(tmp.path / "r.txt", "0\n0.5\n-1\n0.25\n0\n");
    fs::create_directory(tmp.path / name);
    const auto before = listing(tmp.path);
    const testutil::Result run = runtool("vantorik-timeseries", tmp.path, " --motion r.txt --dt 0.02");
    EXPECT_EQ(run.status, exit_runtime);
    EXPECT_TRUE(run.err.ends_with(std::string("vantorik-timeseries: ") + name +
                                  ": a folder, not a file: no result can be written under its name\n"))
        << run.err;
    EXPECT_EQ(listing(tmp.path), before);
  }
}

// Without a design spectrum the spectra carry no design column; with a
// one-column record the step comes from --dt.
TEST(TimeseriesProgram, RunsWithoutADesignSpectrum) {
  TempDir tmp;
  for (const char* name : {files::layer, files::depth})
    fs::copy_file(sourcepath("examples/uniform") / name, tmp.path / name);
  writefile(tmp.path / "r.txt", "0\n0.5\n-1\n0.25\n0\n");
  const testutil::Result run = runtool("vantorik-timeseries", tmp.path, " --motion r.txt --dt 0.02 --input-row 0");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string spectra = readfile(tmp.path / files::ts_spectra);
  EXPECT_EQ(spectra.substr(0, spectra.find('\r')), labels::ts_spectra_header);
  EXPECT_NE(run.out.find("within the column at the top of the base"), std::string::npos);
  const std::string surface = readfile(tmp.path / files::ts_surface);
  EXPECT_EQ(std::count(surface.begin(), surface.end(), '\n'), 6);
}
