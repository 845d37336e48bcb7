// The pieces of vantorik-timeseries's run: the site as it reads it, and the
// analysis with its console, files and status. (vantorik-eql's time-series
// files of a converged profile come from the method's own, methods/timeseries.)
#pragma once

#include <string_view>

#include "vantorik/vantorik.h"

namespace vantorik::detail {

// The site of layer.csv, S_AG.csv and depth.csv as vantorik-timeseries reads
// them: without a design spectrum when S_AG.csv is empty.
Site timeseriessite(std::string_view layer_csv, std::string_view s_ag_csv, std::string_view depth_csv);

// The analysis of the site under the record, its console, files and status
// put into out; the analysis is given back for a caller that reports on it.
TimeseriesResult timeseriesfiles(const Site& site, const Record& record, const TimeseriesOptions& options,
                                 TimeseriesOutcome& out);

}  // namespace vantorik::detail
