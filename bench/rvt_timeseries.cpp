// The random-vibration peaks of a site against time series. Random-phase
// stationary motions with the compatible Fourier amplitudes are propagated
// through the column by FFT; the mean of their peaks over the duration is
// set beside the RVT peak of the surface acceleration and of the strain at
// the middle of every layer. Then the whole RVT analysis is timed.
//
//   bench_rvt_timeseries [site folder] [motions]     (defaults: . and 200)
//
// Exit status 1 when a mean peak lies more than 7 % from its RVT peak.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/column.h"
#include "analysis/rvt.h"
#include "vantorik/vantorik.h"

namespace {

using namespace vantorik;
using namespace vantorik::detail;

// In-place radix-2 FFT, n a power of two; sign -1 forward, +1 inverse
// (unscaled).
void fft(std::vector<complex>& x, int sign) {
  const std::size_t n = x.size();
  for (std::size_t i = 1, j = 0; i < n; ++i) {
    std::size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(x[i], x[j]);
  }
  for (std::size_t len = 2; len <= n; len <<= 1) {
    const double angle = sign * 2 * std::numbers::pi / static_cast<double>(len);
    for (std::size_t k = 0; k < len / 2; ++k) {
      const complex w = std::polar(1.0, angle * static_cast<double>(k));
      for (std::size_t i = k; i < n; i += len) {
        const complex u = x[i];
        const complex v = x[i + len / 2] * w;
        x[i] = u + v;
        x[i + len / 2] = u - v;
      }
    }
  }
}

// Log-log interpolation of the amplitudes at f; zero outside the grid.
double amplitudeat(const Motion& m, double f) {
  const std::vector<double>& g = m.grid.f;
  if (f < g.front() || f > g.back()) return 0;
  const std::size_t i = std::min<std::size_t>(std::upper_bound(g.begin(), g.end(), f) - g.begin(), g.size() - 1);
  const double t = std::log(f / g[i - 1]) / std::log(g[i] / g[i - 1]);
  return std::exp(std::log(m.amp[i - 1]) + t * std::log(m.amp[i] / m.amp[i - 1]));
}

// Phases from a fixed 64-bit generator (splitmix64), the same on every
// machine.
struct Phases {
  std::uint64_t state;
  double next() {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return 2 * std::numbers::pi * (static_cast<double>(z >> 11) * 0x1.0p-53);
  }
};

double peakover(const std::vector<complex>& x, std::size_t samples, double scale) {
  double p = 0;
  for (std::size_t i = 0; i < samples; ++i) p = std::max(p, std::fabs(x[i].real() * scale));
  return p;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string folder = argc > 1 ? argv[1] : ".";
  const int motions = argc > 2 ? std::atoi(argv[2]) : 200;
  Site site = read_site(folder);
  const Column c = column(site);
  site.depths = {0};
  for (int m = 0; m < c.n; ++m) site.depths.push_back(c.top[m] + c.h[m] / 2);

  const RvtOptions options;
  const RvtResult r = rvt(site, options);
  const Motion motion = fitmotion(site, options).motion;

  // A period of 8 durations or more, sampled above twice the motion's top
  // frequency: the response of every resonance is resolved in frequency, and
  // each motion is the first duration of one period.
  double dt = 1;
  while (1 / (2 * dt) < 1.25 * motion.grid.f.back()) dt /= 2;
  std::size_t n = 1;
  while (static_cast<double>(n) * dt < 8 * r.duration) n <<= 1;
  const double window = static_cast<double>(n) * dt;
  const std::size_t samples = static_cast<std::size_t>(r.duration / dt);

  // Transfer functions per unit input acceleration at the FFT frequencies.
  const std::size_t half = n / 2;
  const std::size_t points = site.depths.size();
  std::vector<double> amp(half, 0.0);
  std::vector<complex> tf(half * points);  // surface acceleration, then strain at each mid-layer
  Point surface{0, 0, 0};
  std::vector<Point> mids = detail::points(c, site.depths);
  Waves w;
  for (std::size_t k = 1; k < half; ++k) {
    const double f = static_cast<double>(k) / window;
    amp[k] = amplitudeat(motion, f);
    if (amp[k] == 0) continue;
    const double omega = 2 * std::numbers::pi * f;
    waves(c, omega, w);
    const Scaled uin = inputmotion(c, site.input_row, rowsof(w));
    tf[k * points] = ratio(wave(c, surface, omega, rowsof(w)).u, uin);
    for (std::size_t p = 1; p < points; ++p) {
      const Wave at = wave(c, mids[p], omega, rowsof(w));
      tf[k * points + p] = ratio({at.strain, at.u.exponent}, uin) / -(omega * omega);
    }
  }

  // Energy m0 over every duration: amplitudes scaled by sqrt(window / D).
  const double gain = std::sqrt(window / r.duration) / dt;
  std::vector<double> sum(points, 0.0), sumsq(points, 0.0);
  std::vector<complex> input(n), out(n);
  Phases phases{20261216};
  for (int m = 0; m < motions; ++m) {
    std::fill(input.begin(), input.end(), complex(0));
    for (std::size_t k = 1; k < half; ++k) {
      const double phase = phases.next();
      input[k] = std::polar(amp[k] * gain, phase);
      input[n - k] = std::conj(input[k]);
    }
    for (std::size_t p = 0; p < points; ++p) {
      std::fill(out.begin(), out.end(), complex(0));
      for (std::size_t k = 1; k < half; ++k) {
        out[k] = input[k] * tf[k * points + p];
        out[n - k] = std::conj(out[k]);
      }
      fft(out, +1);
      const double peak = peakover(out, samples, 1 / static_cast<double>(n));
      sum[p] += peak;
      sumsq[p] += peak * peak;
    }
  }

  std::printf("site %s: duration %.2f s, %d motions of %zu samples (dt %g s, period %g s), Vanmarcke\n",
              folder.c_str(), r.duration, motions, samples, dt, window);
  std::printf("%-28s %13s %13s %8s %8s\n", "peak", "RVT", "time series", "ratio", "+-");
  int status = 0;
  for (std::size_t p = 0; p < points; ++p) {
    const double mean = sum[p] / motions;
    const double sd = std::sqrt(std::max(0.0, sumsq[p] / motions - mean * mean));
    const double rvtpeak = p == 0 ? r.aabs[0] : r.strain[p];
    char what[64];
    if (p == 0)
      std::snprintf(what, sizeof what, "surface acceleration");
    else
      std::snprintf(what, sizeof what, "strain, layer %zu at %g", p, site.depths[p]);
    const double ratio = mean / rvtpeak;
    std::printf("%-28s %13.6E %13.6E %8.4f %8.4f\n", what, rvtpeak, mean, ratio, sd / std::sqrt(motions) / rvtpeak);
    if (std::fabs(ratio - 1) > 0.07) status = 1;
  }

  // The whole analysis on the site as it was read, best and median of 21.
  const Site asread = read_site(folder);
  std::vector<double> ms;
  for (int i = 0; i < 21; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    const RvtResult again = rvt(asread, options);
    const auto t1 = std::chrono::steady_clock::now();
    ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    if (again.z.empty() && !asread.depths.empty()) status = 1;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("whole RVT analysis (%zu depths): best %.2f ms, median %.2f ms\n", asread.depths.size(), ms.front(),
              ms[ms.size() / 2]);
  return status;
}
