// vantorik as a library: the earthquake response of the surface soil layers
// of a site, callable in memory. Every program of the project is a thin shell
// over these calls. Each concern is a header of its own beside this one,
// included below in this order (errors.h, site.h, results.h, pullback.h,
// rvt.h, timeseries.h, methods.h, eql.h, curves.h, study.h, suite.h, nonlinear.h); a
// caller includes this one:
//
//   exit statuses, file names   exit_done .. exit_unconverged; files::, labels::
//   errors                      Error (every exception the library throws, with
//                               the program's exit status), UsageError,
//                               CheckFailed with its CheckFailure, InputError;
//                               check_console, check_message; Interrupted,
//                               InterruptCheck, interruption_point (a thread's
//                               check that ends a long call)
//   warnings                    site_warnings; each method's result adds its own
//   the pull-back (vantorik)    Site, Result; analyse, transfer_amplitude;
//                               parse_site (bytes), read_site (a folder);
//                               run_texts, the whole program on the files' bytes;
//                               parse_mode_csv, parse_response_csv
//   random vibration            Modulus, RvtOptions, RvtResult; rvt,
//   (vantorik-rvt)              point_source_duration; format_rvt_csv,
//                               format_rvt_spectra_csv, parse_rvt_csv,
//                               parse_rvt_spectra_csv; rvt_texts, rvt_folder
//   one results type            Response (peaks by depth, spectra, surface
//                               history, warnings), SpectraTable
//   methods by name             MethodOptions, method_names, method_known,
//                               method_takes, method_needs, methods_taking,
//                               method_iterated, iterated_method_names,
//                               iterated_methods_taking
//   strain-compatible           Curves, EqlOptions, EqlResult; interpolate,
//   iteration (vantorik-eql)    iterate (on an iterated method of the registry);
//                               parse_curves, check_curves; layer_text,
//                               eql_table, eql_console; eql_texts, eql_folder
//   soil curves                 DarendeliSoil, MenqSoil; darendeli, menq,
//   (vantorik-curves)           darendeli_spread, log_strains; the published
//                               tables seed_idriss_sand, vucetic_dobry,
//                               idriss_1990, epri_plasticity, epri_depth; parse_soils,
//                               mean_effective_stress, soil_curves, curves_text;
//                               curves_texts, curves_folder
//   randomised sites, studies   toro_velocity, toro_correlation, Variation,
//                               realise; StudyOptions, study_realisation
//   recorded motions            MotionOptions, Record; parse_motion (bytes),
//   (vantorik-timeseries)       read_motion (a file), record_console;
//                               TimeseriesOptions, TimeseriesResult;
//                               timeseries, response_spectrum, format_ts_*;
//                               timeseries_texts, timeseries_folder
//   suites of records           SuiteEntry, SuiteOptions, SuiteResult;
//   (vantorik-suite)            parse_suite, parse_floor, sample_statistics,
//                               format_suite_*; suite_console, suite_folder
//   nonlinear, in time          NonlinearOptions, NonlinearResult; nonlinear,
//   (--method nonlinear)        format_nl_*; nonlinear_console
//
// Names: parse_* take a file's bytes, read_* a folder or a file on disk;
// *_texts run a program on the bytes of its input files, *_folder in a folder,
// and give its status, console, diagnostic and the bytes of its result files
// without writing them. Frequencies are in Hz, periods in s, damping ratios
// are fractions; the other units are those of the site's files.
// VANTORIK_VERSION (<vantorik/version.h>) is the library's version.
#pragma once

#include <vantorik/errors.h>
#include <vantorik/site.h>
#include <vantorik/results.h>
#include <vantorik/pullback.h>
#include <vantorik/rvt.h>
#include <vantorik/timeseries.h>
#include <vantorik/methods.h>
#include <vantorik/eql.h>
#include <vantorik/curves.h>
#include <vantorik/study.h>
#include <vantorik/suite.h>
#include <vantorik/nonlinear.h>
