// vantorik: earthquake response of the surface soil layers of a site, from
// "layer.csv", "S_AG.csv" and "depth.csv" in the working directory to
// "mode.csv" and "response.csv". Command-line arguments are ignored.
#include <csignal>

#include "programs/run.h"

int main() {
  // A file-size limit and a console whose reader has gone are write failures
  // the run reports, not reasons to die unheard.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
  vantorik::detail::removeonsignal();
  vantorik::detail::Console con;
  return vantorik::detail::runmain(con);
}
