// vantorik: earthquake response of the surface soil layers of a site, from
// "layer.csv", "S_AG.csv" and "depth.csv" in the working directory to
// "mode.csv" and "response.csv". Command-line arguments are ignored.
#include "run.h"

int main() {
  vantorik::Console con;
  return vantorik::runmain(con);
}
