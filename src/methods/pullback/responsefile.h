#pragma once

#include "methods/pullback/response.h"
#include "output/resultfile.h"

namespace vantorik::detail {

// "response.csv": a header, then one row of six 6-digit fields per depth
// point, written as each point is computed.
void beginresponse(ResultFile& f);
void responserow(ResultFile& f, const ResponseRow& row);
void endresponse(ResultFile& f);

}  // namespace vantorik::detail