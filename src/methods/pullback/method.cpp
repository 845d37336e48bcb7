// The pull-back as a method of the registry: vantorik's analysis of a site,
// its peaks in the one results type. Its files for a converged site are
// vantorik's own, which vantorik-eql writes for every method.
#include <numbers>

#include "methods/method.h"
#include "methods/pullback/surface.h"

namespace vantorik::detail {

double surfaceacceleration(const Result& r) {
  // The first mode's shape is 1 at the surface.
  const double w = 2 * std::numbers::pi * r.frequency[0];
  return (w * w) * r.s_db[0] * r.beta[0];
}

Response pullbackresponse(const Result& r) {
  Response out;
  out.depth = r.depth;
  out.acceleration = r.amax;
  out.displacement = r.dmax;
  out.strain = r.strain;
  out.stress = r.stress;
  if (!r.frequency.empty()) out.surface_acceleration = surfaceacceleration(r);
  out.warnings = r.warnings;
  return out;
}

namespace {

class Pullback final : public Method {
 public:
  using Method::Method;

  Response run(const Site& site, bool) override {
    Response r = pullbackresponse(analyse(site));
    r.method = name();
    return r;
  }

  void pass(const Site& probe, EqlPass& pass) override {
    pass.result = analyse(probe);
    pass.response = pullbackresponse(pass.result);
    pass.response.method = name();
  }
};

}  // namespace

std::unique_ptr<Method> pullbackmethod(std::string name, const MethodOptions&) {
  return std::make_unique<Pullback>(std::move(name));
}

}  // namespace vantorik::detail
