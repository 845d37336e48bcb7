// The texts of the strain-compatible iteration: the converged profile in the
// format of "layer.csv", the table of every pass, and the console lines.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "methods/method.h"
#include "input/motion.h"
#include "vantorik/vantorik.h"

namespace vantorik {

namespace {

// The shortest text that reads back to the same double, so the program run
// on a written profile sees exactly the numbers the iteration used.
void put(std::string& out, double v) {
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, res.ptr);
}

std::string fixed(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

}  // namespace

std::string layer_text(const Site& site) {
  std::string out;
  for (const Layer& l : site.layers) {
    put(out, l.top);
    out += ',';
    put(out, l.density);
    out += ',';
    put(out, l.velocity);
    out += ',';
    put(out, l.coefficient);
    out += ',';
    put(out, l.damping);
    out += "\r\n";
  }
  return out;
}

std::string eql_table(const EqlResult& result) {
  std::string out = labels::eql_header;
  out += "\r\n";
  for (std::size_t p = 0; p < result.passes.size(); ++p) {
    const EqlPass& pass = result.passes[p];
    for (const EqlLayer& l : pass.layers) {
      if (l.row < 1 || static_cast<std::size_t>(l.row) > pass.site.layers.size())
        throw UsageError("vantorik: pass " + std::to_string(p + 1) + " has layer " + std::to_string(l.row) +
                         ", not a row of its site (1 to " + std::to_string(pass.site.layers.size()) + ")");
      // The values read from the curve, which the next pass takes.
      const double coefficient = std::sqrt(l.modulus);
      out += std::to_string(p + 1) + ',' + std::to_string(l.row);
      for (double v : {l.peak_strain, l.effective_strain, l.modulus, l.damping, coefficient,
                       coefficient * pass.site.layers[static_cast<std::size_t>(l.row - 1)].velocity}) {
        out += ',';
        put(out, v);
      }
      out += "\r\n";
    }
  }
  return out;
}

std::string eql_console(const EqlResult& result, const EqlOptions& options, const std::optional<EqlEnd>& end) {
  for (std::size_t p = 0; p < result.passes.size(); ++p) {
    const Result& r = result.passes[p].result;
    if (r.period.empty() || r.amax.empty())
      throw UsageError("vantorik: pass " + std::to_string(p + 1) +
                       " has no natural period or no surface acceleration to report");
  }
  const std::unique_ptr<detail::Method> method = detail::makemethod(options.method, options);
  std::string out = method->iterationlines(result);
  for (std::size_t p = 0; p < result.passes.size(); ++p)
    out += "pass " + std::to_string(p + 1) + ": natural period " + fixed("%.6g", result.passes[p].result.period[0]) +
           " s, largest change " + fixed("%.3g", result.passes[p].change) + "\n";
  if (result.passes.empty()) return out;
  const EqlPass& first = result.passes.front();
  const EqlPass& last = result.passes.back();
  const std::string n = std::to_string(result.passes.size());
  std::string where;
  if (result.converged_flag) {
    out += "converged on pass " + n + ": every change below " + fixed("%g", options.tol) + "\n";
    where = "converged";
  } else {
    out += "not converged within " + n + (result.passes.size() == 1 ? " pass" : " passes") +
           ": the largest change of the last pass is " + fixed("%.3g", last.change) + ", not below " +
           fixed("%g", options.tol) + "; the files hold the last pass\n";
    where = "on pass " + n;
  }
  const double period = end ? end->period : last.result.period[0];
  const double surface = end ? end->surface_acceleration : last.response.surface_acceleration;
  out += "natural period: " + fixed("%.6g", first.result.period[0]) + " s on pass 1, " + fixed("%.6g", period) +
         " s " + where + "\n";
  const char* unit = detail::accelerationunit(options.motion.has_value(), options.motion && options.motion->in_g);
  out += "surface peak acceleration" + method->surfacelabel() + ": " +
         fixed("%.6g", first.response.surface_acceleration) + " on pass 1, " +
         fixed("%.6g", surface) + " " + where + unit + "\n";
  return out;
}

}  // namespace vantorik
