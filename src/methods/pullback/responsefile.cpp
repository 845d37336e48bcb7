#include "methods/pullback/responsefile.h"

#include "output/fields.h"
#include "vantorik/vantorik.h"

namespace vantorik::detail {

void beginresponse(ResultFile& f) { writerow(f, labels::response_header); }

void responserow(ResultFile& f, const ResponseRow& row) {
  char text[6 * (sci_width + 1)];
  char* p = text;
  for (double v : row) {
    sci13_6(p, v);
    p[sci_width] = ',';
    p += sci_width + 1;
  }
  writerow(f, std::string_view(text, sizeof text));
}

void endresponse(ResultFile& f) { closeresult(f); }

}  // namespace vantorik::detail