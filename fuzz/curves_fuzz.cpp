// Fuzz target of the "curves.csv" reader and its checks. The first byte of
// the input is the number of layers above the base (0 to 31), the rest the
// file's bytes. parse_curves must either give curves that pass the checks
// again in memory (check_curves: every point a layer's, strains increasing,
// G/G0 in (0, 1], damping in [0, 1), two points or more) or refuse with an
// InputError (status 2) naming the file and a line, or a CheckFailed (status
// 3) whose console and English line both say what failed. Anything else (a
// crash, a sanitizer report, another exception) is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fail.h"
#include "vantorik/vantorik.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) { fuzzing::fail("curves_fuzz", what, detail); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const int nlayers = data[0] % 32;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  try {
    const vantorik::Curves curves = vantorik::parse_curves(bytes, nlayers);
    if (curves.layer.size() != static_cast<std::size_t>(nlayers)) fail("curves for other layers", "");
    try {
      vantorik::check_curves(curves, nlayers);
    } catch (const vantorik::CheckFailed& e) {
      fail("curves read that fail the checks in memory", e.message);
    }
  } catch (const vantorik::CheckFailed& e) {
    if (e.status != vantorik::exit_check) fail("a failed check with another status", e.message);
    if (e.console.empty() || e.text.empty() || e.message.rfind("curves.csv", 0) != 0)
      fail("a failed check without its file or text", e.message);
    if (vantorik::check_message(e.failure) != e.message) fail("a message not made from the failure", e.message);
  } catch (const vantorik::InputError& e) {
    if (e.status != vantorik::exit_runtime || std::string(e.what()).rfind("curves.csv, line ", 0) != 0)
      fail("a malformed file without its file and line", e.what());
  }
  return 0;
}
