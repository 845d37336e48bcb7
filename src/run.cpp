#include "run.h"

#include <new>

#include "analysis/frequency.h"
#include "analysis/modal.h"
#include "analysis/modeshape.h"
#include "analysis/pullback.h"
#include "analysis/response.h"
#include "input/depth.h"
#include "input/layer.h"
#include "input/spectrum.h"
#include "output/modefile.h"
#include "output/responsefile.h"
#include "stop.h"

namespace vantorik {

void createmodes(AnalysisState& s, std::int32_t nmode) {
  s.nmode = nmode;
  create(s.fn, 0, nmode, "fn");
  create(s.hm, 1, nmode, "hm");
  create(s.cd, 1, nmode, "cd");
  create(s.beta, 1, nmode, "beta");
  create(s.rme, 1, nmode, "rme");
  create(s.s_ag, 1, nmode, "s_ag");
  create(s.s_db, 1, nmode, "s_db");
  create(s.absh, 1, nmode, "absh");
}

void run(AnalysisState& s, Console& con) {
  banner(con);                 // 1
  createmodes(s, 1);           // 2
  readlayer(s, con);           // 3
  readsag(s, con);             // 4
  readdepth(s);                // 5
  searchfn(s, con);            // 6
  calcphi(s);                  // 7
  calcmodal(s);                // 8
  calcsdb(s);                  // 9
  writemode(s);                // 10
  ResultFile response = beginresponse();  // 11
  for (std::int64_t i = 1; i <= s.ndepth; ++i) responserow(response, calcresp(s, i));
  endresponse(response);
  completion(con);             // 12
}

int runmain(Console& con, std::FILE* err) {
  try {
    AnalysisState s;
    run(s, con);
    return exit_done;
  } catch (const RunStop& stop) {
    if (!stop.message.empty()) std::fprintf(err, "vantorik: %s\n", stop.message.c_str());
    return stop.status;
  } catch (const std::bad_alloc&) {
    std::fprintf(err, "vantorik: out of memory\n");
    return exit_memory;
  }
}

}  // namespace vantorik
