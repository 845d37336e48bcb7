#include "input/layer.h"

#include "core/column.h"
#include "core/stop.h"

namespace vantorik::detail {

void createlayers(AnalysisState& s, std::int64_t nl) {
  s.nlayer = static_cast<std::int32_t>(nl);
  create(s.zt, 1, nl + 1, "zt", "layer.csv");
  create(s.rho, 1, nl + 1, "rho", "layer.csv");
  create(s.vs, 1, nl + 1, "vs", "layer.csv");
  create(s.cv, 1, nl + 1, "cv", "layer.csv");
  create(s.vsd, 1, nl + 1, "vsd", "layer.csv");
  create(s.he, 1, nl + 1, "he", "layer.csv");
  create(s.th, 1, nl, "th", "layer.csv");
  create(s.r, 1, nl, "r", "layer.csv");
  create(s.a0, 1, nl + 1, "a0", "layer.csv");
  create(s.b0, 1, nl + 1, "b0", "layer.csv");
  create(s.a, nl + 1, s.nmode, "a", "layer.csv");
  create(s.b, nl + 1, s.nmode, "b", "layer.csv");
}

void readlayer(AnalysisState& s, InputFile f) {
  const std::int64_t rows = countrows(f);
  createlayers(s, rows - 1);
  rewind(f);
  for (std::int64_t i = 1; i <= s.nlayer + 1; ++i)
    readlist(f, {&s.zt(i), &s.rho(i), &s.vs(i), &s.cv(i), &s.he(i)});
  closeinput(f);
  checklayer(s);
}

void putlayers(AnalysisState& s, const std::vector<Layer>& layers) {
  createlayers(s, static_cast<std::int64_t>(layers.size()) - 1);
  for (std::int64_t i = 1; i <= s.nlayer + 1; ++i) {
    const Layer& l = layers[static_cast<std::size_t>(i - 1)];
    s.zt(i) = l.top;
    s.rho(i) = l.density;
    s.vs(i) = l.velocity;
    s.cv(i) = l.coefficient;
    s.he(i) = l.damping;
  }
}

std::vector<Layer> statelayers(const AnalysisState& s) {
  std::vector<Layer> layers;
  for (std::int64_t i = 1; i <= s.nlayer + 1; ++i) layers.push_back({s.zt(i), s.rho(i), s.vs(i), s.cv(i), s.he(i)});
  return layers;
}

void checklayer(AnalysisState& s) {
  const std::int64_t nl = s.nlayer;
  // An empty file has no first row: it fails like a first row not at depth 0.
  if (nl < 0) failcheck(failure(Check::top_depth, files::layer));
  if (!(s.zt(1) == 0)) failcheck(failure(Check::top_depth, files::layer, 1, s.zt(1)));
  for (std::int64_t i = 1; i <= nl; ++i) {
    // A difference that is not a number passes: only a real overlap stops.
    if (s.zt(i + 1) - s.zt(i) <= 0) {
      CheckFailure f = failure(Check::thickness, files::layer, i + 1, s.zt(i + 1) - s.zt(i));
      f.layer = i;
      failcheck(std::move(f));
    }
  }
  // The design velocities, thicknesses and impedance ratios as every method's
  // column takes them.
  const Derived d = derive(s.zt.v, s.rho.v, s.vs.v, s.cv.v, s.vsd.v, s.th.v, s.r.v);
  s.tg = d.traveltime;
  s.msum = d.mass;
}

}  // namespace vantorik::detail