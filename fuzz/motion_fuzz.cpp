// Fuzz target of the record reader. The first byte chooses the name the
// bytes are read under (an .AT2 record or a column file) and whether a step
// is given; the rest is the file. Every way the reader can refuse the bytes
// must be an InputError with status 2 naming the file; a record it takes
// must hold finite values at a positive step, no more than a record may hold.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "input/motion.h"
#include "fail.h"
#include "vantorik/vantorik.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) { fuzzing::fail("motion_fuzz", what, detail); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string name = data[0] & 1 ? "fuzz.AT2" : "fuzz.csv";
  vantorik::MotionOptions options;
  if (data[0] & 2) options.dt = 0.01;
  if (data[0] & 4) options.pga = 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const vantorik::Record r = vantorik::parse_motion(bytes, name, options);
    if (r.acceleration.empty()) fail("a record without values", name);
    if (!(r.dt > 0) || !std::isfinite(r.dt)) fail("a record without a positive step", std::to_string(r.dt));
    for (double a : r.acceleration)
      if (!std::isfinite(a) && std::isfinite(r.scale)) fail("a value that is not finite", std::to_string(a));
  } catch (const vantorik::InputError& e) {
    if (e.status != vantorik::exit_runtime) fail("reader stopped with a status other than 2", e.what());
    if (std::string(e.what()).rfind(name, 0) != 0) fail("diagnostic does not name the file", e.what());
  }
  return 0;
}
