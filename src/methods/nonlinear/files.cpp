// The nonlinear analysis's result files and its console lines.
#include <cmath>
#include <cstdio>
#include <string>

#include "output/fields.h"
#include "output/table.h"
#include "vantorik/vantorik.h"

namespace vantorik {

using namespace detail;

std::string format_nl_csv(const NonlinearResult& r) {
  return detail::table(labels::nl_header, {&r.z, &r.aabs, &r.vrel, &r.drel, &r.strain, &r.stress});
}

std::string format_nl_spectra_csv(const NonlinearResult& r) {
  if (r.design.empty())
    return detail::table(labels::nl_spectra_header, {&r.period, &r.input, &r.basetop, &r.surface});
  return detail::table(labels::nl_spectra_design_header, {&r.period, &r.design, &r.input, &r.basetop, &r.surface});
}

std::string format_nl_surface_csv(const NonlinearResult& r) {
  return detail::table(labels::nl_surface_header,
                       {&r.time, &r.surface_acceleration, &r.basetop_acceleration, &r.input_acceleration});
}

std::string format_nl_loops_csv(const NonlinearResult& r) {
  if (r.loop_strain.size() != r.loop_rows.size() || r.loop_stress.size() != r.loop_rows.size())
    throw UsageError("vantorik: the loops of a nonlinear result do not match its loop rows");
  std::string out = "t";
  for (int row : r.loop_rows) out += ",gma(" + std::to_string(row) + "),tau(" + std::to_string(row) + ")";
  out += "\r\n";
  char field[sci_width];
  auto put = [&](double x) {
    sci13_6(field, x);
    out.append(field, sci_width);
    out += ',';
  };
  for (std::size_t i = 0; i < r.time.size(); ++i) {
    put(r.time[i]);
    for (std::size_t l = 0; l < r.loop_rows.size(); ++l) {
      put(i < r.loop_strain[l].size() ? r.loop_strain[l][i] : NAN);
      put(i < r.loop_stress[l].size() ? r.loop_stress[l][i] : NAN);
    }
    out += "\r\n";
  }
  return out;
}

std::string format_nl_layers_csv(const NonlinearResult& r) {
  std::vector<double> row, model, sub, g0, gref, h0, fitg, fitd, gmax, tmax, strength;
  std::vector<double> gr, s, t1, t2, t3, t5, p1, p2, p3;
  for (const LayerFit& f : r.layers) {
    row.push_back(f.row);
    model.push_back(!f.nonlinear ? 0 : f.strength > 0 ? 2 : 1);
    sub.push_back(f.sublayers);
    g0.push_back(f.g0);
    gref.push_back(f.reference_strain);
    h0.push_back(f.small_damping);
    fitg.push_back(f.modulus_error);
    fitd.push_back(f.damping_error);
    gmax.push_back(f.max_strain);
    tmax.push_back(f.max_stress);
    strength.push_back(f.strength);
    // The parameters of the model the layer has; zeros for the others.
    const bool mkz = f.nonlinear && !(f.strength > 0), gqh = f.nonlinear && f.strength > 0;
    gr.push_back(mkz ? f.gr : 0);
    s.push_back(mkz ? f.s : 0);
    t1.push_back(gqh ? f.theta1 : 0);
    t2.push_back(gqh ? f.theta2 : 0);
    t3.push_back(gqh ? f.theta3 : 0);
    t5.push_back(gqh ? f.theta5 : 0);
    p1.push_back(f.nonlinear ? f.p1 : 0);
    p2.push_back(f.nonlinear ? f.p2 : 0);
    p3.push_back(f.nonlinear ? f.p3 : 0);
  }
  return detail::table(labels::nl_layers_header, {&row, &model, &sub, &g0, &gref, &h0, &fitg, &fitd, &gmax, &tmax,
                                                  &strength, &gr, &s, &t1, &t2, &t3, &t5, &p1, &p2, &p3});
}

std::string nonlinear_console(const Record& record, const NonlinearResult& r) {
  std::string out = "vantorik-timeseries: nonlinear analysis of a recorded motion\n";
  out += record_console(record);
  char buf[512];
  out += r.input_row == 0 ? "input           within the column at the top of the base (a rigid base)\n"
                          : "input           at the outcrop of row " + std::to_string(r.input_row) +
                                " (the base, an elastic base)\n";
  std::snprintf(buf, sizeof buf, "mesh            %d sublayers (fmax %g Hz), first mode %.4g Hz\n", r.sublayers, r.fmax,
                r.first_frequency);
  out += buf;
  std::snprintf(buf, sizeof buf,
                "steps           %lld of %.4g s over %.2f s, %lld of them from halving; at most %d iterations, "
                "largest residual %.3E\n",
                static_cast<long long>(r.steps), r.step, r.duration, static_cast<long long>(r.substeps),
                r.max_iterations, r.max_residual);
  out += buf;
  out += "\nlayer  model  sublayers  fit G/G0  fit damping  largest strain  largest stress\n";
  for (const LayerFit& f : r.layers) {
    const char* model = !f.nonlinear ? "linear" : f.strength > 0 ? "gqh" : "mkz";
    std::snprintf(buf, sizeof buf, "%5d  %-6s %9d  %8.4f  %11.4f  %14.6E  %14.6E\n", f.row, model, f.sublayers,
                  f.modulus_error, f.damping_error, f.max_strain, f.max_stress);
    out += buf;
  }
  out += "\n";
  std::snprintf(buf, sizeof buf, "%-28s %13.6E\n", "input peak acceleration", record.peak);
  out += buf;
  std::snprintf(buf, sizeof buf, "%-28s %13.6E", "surface peak acceleration", r.surface_peak);
  out += buf;
  if (record.peak > 0) {
    std::snprintf(buf, sizeof buf, "  (%.2f times the input)", r.surface_peak / record.peak);
    out += buf;
  }
  out += "\n";
  std::snprintf(buf, sizeof buf, "%-28s %13.6E\n", "largest shear strain", r.max_strain);
  out += buf;
  return out;
}

}  // namespace vantorik
