// Fuzz target of the "soils.csv" reader and the curves made from it. The
// first byte chooses the number of layers of the site (1 to 16); the rest is
// the file. Every refusal must be an InputError (status 2) or a CheckFailed
// (status 3) naming soils.csv; an accepted table must give every layer a soil
// and curves whose values are finite and in range. Anything else is a fault.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fail.h"
#include "vantorik/vantorik.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) { fuzzing::fail("soils_fuzz", what, detail); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int nlayers = 1 + data[0] % 16;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<vantorik::Layer> layers;
  for (int i = 0; i <= nlayers; ++i) layers.push_back({2.0 * i, 1.8, 150.0 + 20 * i, 1, 0.03});
  try {
    const vantorik::SoilsTable table = vantorik::parse_soils(bytes, nlayers);
    if (table.layer.size() != static_cast<std::size_t>(nlayers)) fail("table", "a layer without a soil");
    vantorik::CurvesOptions o;
    o.points = 8;
    o.water_table = 1;
    const vantorik::Curves curves = vantorik::soil_curves(layers, table, o);
    for (const auto& curve : curves.layer)
      for (const auto& p : curve)
        if (!(p.modulus > 0 && p.modulus <= 1 && p.damping >= 0 && p.damping < 1 && std::isfinite(p.strain)))
          fail("curve", "a value out of range");
    // What vantorik-eql reads back must be the same file's syntax.
    vantorik::parse_curves(vantorik::curves_text(curves), nlayers);
  } catch (const vantorik::CheckFailed& e) {
    if (e.status != vantorik::exit_check || std::string(e.what()).rfind("soils.csv", 0) != 0)
      fail("check", e.what());
  } catch (const vantorik::InputError& e) {
    if (e.status != vantorik::exit_runtime || std::string(e.what()).rfind("soils.csv, line ", 0) != 0)
      fail("input", e.what());
  }
  return 0;
}
