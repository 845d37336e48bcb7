// A suite of records: vantorik.suite_folder, vantorik-suite in memory. Only
// conversions: the records' runs, the fit and the statistics are the
// library's.
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "args.h"
#include "arrays.h"
#include "errors.h"

namespace vpy {

void bind_suite(py::module_& m) {
  m.def(
      "suite_folder",
      [](py::object folder, Name method, bool iterate, Number low, Number high, MaybeNumber period_low,
         MaybeNumber period_high, py::object floor, MaybeInteger threads, bool rvt) {
        vantorik::SuiteOptions o;
        const std::string where = path(folder, "folder");
        o.method = text_of(method.obj, "method");
        o.iterate = iterate;
        o.low = finite(low.obj, "low");
        o.high = finite(high.obj, "high");
        o.period_low = maybe_real(period_low.obj, "period_low");
        o.period_high = maybe_real(period_high.obj, "period_high");
        if (!floor.is_none()) o.floor_file = path(floor, "floor");
        o.threads = static_cast<unsigned>(
            maybe_integer(threads.obj, "threads", 1, std::numeric_limits<int>::max()).value_or(0));
        o.rvt = rvt;
        vantorik::SuiteOutcome out = released([&] { return vantorik::suite_folder(where, o); });
        py::dict d;
        d["status"] = out.status;
        d["console"] = text(out.console);
        d["diagnostic"] = text(out.diagnostic);
        py::dict files;
        for (auto& [name, bytes] : out.files) files[py::str(name)] = py::bytes(bytes);
        d["files"] = files;
        if (out.result) {
          vantorik::SuiteResult& r = *out.result;
          d["site_period"] = r.site_period;
          d["period_range"] = py::make_tuple(r.period_low, r.period_high);
          d["suite_misfit"] = r.suite_misfit;
          std::pair<const char*, std::vector<double>*> columns[] = {
              {"period", &r.period},           {"target", &r.target},
              {"floor", &r.floor},             {"site", &r.site},
              {"surface_mean", &r.surface_mean}, {"surface_median", &r.surface_median},
              {"surface_sigma_ln", &r.surface_sigma}, {"ratio_mean", &r.ratio_mean},
              {"ratio_median", &r.ratio_median}, {"ratio_sigma_ln", &r.ratio_sigma},
              {"input_mean", &r.input_mean},   {"depth", &r.depth},
              {"aabs_mean", &r.aabs_mean},     {"aabs_median", &r.aabs_median},
              {"aabs_sigma_ln", &r.aabs_sigma}, {"strain_mean", &r.strain_mean},
              {"strain_median", &r.strain_median}, {"strain_sigma_ln", &r.strain_sigma},
              {"stress_mean", &r.stress_mean}, {"stress_median", &r.stress_median},
              {"stress_sigma_ln", &r.stress_sigma}};
          for (auto& [name, v] : columns) d[name] = array(std::move(*v));
          py::list records;
          for (const vantorik::SuiteRecord& x : r.records) {
            py::dict e;
            e["file"] = text(x.entry.file), e["folder"] = text(x.folder), e["fitted"] = !x.entry.factor;
            e["factor"] = x.factor, e["scale"] = x.scale, e["misfit"] = x.misfit, e["status"] = x.status;
            records.append(e);
          }
          d["records"] = records;
        }
        return d;
      },
      py::arg("folder"), py::kw_only(), py::arg("method") = vantorik::SuiteOptions().method, py::arg("iterate") = false,
      py::arg("low") = 0.2, py::arg("high") = 2.0, py::arg("period_low") = py::none(),
      py::arg("period_high") = py::none(), py::arg("floor") = py::none(), py::arg("threads") = py::none(),
      py::arg("rvt") = true,
      R"(vantorik-suite in memory on a folder holding the site's files (S_AG.csv, the
target, needed; curves.csv with iterate=True) and suite.csv: each record
fitted to the target or scaled as suite.csv says, run by the method (or
iterated on its strains), and the statistics over the records. Returns a dict:
status, console, diagnostic, files (every result file by its name in the
folder, bytes, as the program writes them; nothing is written), and when the
suite ran: site_period, period_range, suite_misfit, the statistics by period
(period, target, floor, site, surface_/ratio_ mean, median, sigma_ln,
input_mean) and by depth (depth, aabs_/strain_/stress_ mean, median,
sigma_ln), and records (file, folder, fitted, factor, scale, misfit,
status). threads=None runs the records on every core; the results do not
depend on it.)");
}

}  // namespace vpy
