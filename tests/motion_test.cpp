// The record reader: the forms of a record it takes, the scale it applies,
// and the faults it names with the file and the line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "input/motion.h"
#include "testutil.h"
#include "vantorik/vantorik.h"

namespace {

using vantorik::MotionOptions;
using vantorik::Record;

const std::string at2_head =
    "PEER NGA STRONG MOTION DATABASE RECORD\n"
    "SOMEWHERE 01/01/00, STATION, 000\n"
    "ACCELERATION TIME HISTORY IN UNITS OF G\n";

struct Form {
  const char* why;
  std::string name, bytes;
  MotionOptions options;
  Record::Format format;
  double dt, scale;
  std::vector<double> values;  // as read, before the scale
};

TEST(MotionReader, TakesTheFormsOfARecord) {
  MotionOptions dt02;
  dt02.dt = 0.02;
  const Form forms[] = {
      {"NGA header with names first", "a.AT2", at2_head + "NPTS=    5, DT=   .0100 SEC\n 0.1 0.2 0.3\n0.4 0.5\n", {},
       Record::Format::at2, 0.01, vantorik::detail::standard_gravity, {0.1, 0.2, 0.3, 0.4, 0.5}},
      {"NGA header without commas, CR LF", "b.at2", at2_head + "NPTS=3 DT=0.005\r\n1E-2,-2E-2 3e-2\r\n", {},
       Record::Format::at2, 0.005, vantorik::detail::standard_gravity, {0.01, -0.02, 0.03}},
      {"old header: the numbers first, their names after", "c.AT2", at2_head + "2    0.0200    NPTS, DT\n1 2\n", {},
       Record::Format::at2, 0.02, vantorik::detail::standard_gravity, {1, 2}},
      {"names first in the other order", "d.AT2", at2_head + "0.0200 2 DT, NPTS\n1 2\n", {}, Record::Format::at2,
       0.02, vantorik::detail::standard_gravity, {1, 2}},
      {"a step glued to its unit", "j.AT2", at2_head + "NPTS=2,DT=.0100SEC\n1 2\n", {}, Record::Format::at2, 0.01,
       vantorik::detail::standard_gravity, {1, 2}},
      {"an NGA record known by its first line, not its name", "e.txt", at2_head + "NPTS= 1, DT= 0.5\n7\n", {},
       Record::Format::at2, 0.5, vantorik::detail::standard_gravity, {7}},
      {"an .AT2 record in cm/s/s", "f.AT2",
       "PEER\nX\nACCELERATION TIME HISTORY IN UNITS OF CM/S/S\nNPTS= 2, DT= 0.01\n100 -50\n", {},
       Record::Format::at2, 0.01, 0.01, {100, -50}},
      {"an .AT2 record in gal, cm/s/s by its name", "k.AT2", "PEER\nX\nACCELERATION IN GAL\nNPTS= 1, DT= 0.01\n100\n",
       {}, Record::Format::at2, 0.01, 0.01, {100}},
      {"two columns with a title row and a comment", "g.csv", "# from a logger\ntime,acc\n0,1\n0.01,2\n0.02,3\n", {},
       Record::Format::two_column, 0.01, 1, {1, 2, 3}},
      {"two columns with times written to 3 digits", "h.txt", "0.000 1\n0.333 2\n0.667 3\n1.000 4\n", {},
       Record::Format::two_column, 1.0 / 3, 1, {1, 2, 3, 4}},
      {"one column with its step given", "i.txt", "1\n-2\n\n3\n", dt02, Record::Format::one_column, 0.02, 1,
       {1, -2, 3}},
      {"NGA record whose lines end with CR alone: NPTS from the fourth line, not from the title", "l.AT2",
       "PEER NGA STRONG MOTION DATABASE RECORD\rX\rACCELERATION IN UNITS OF G\rNPTS= 3, DT= 0.01\r1 2\r3\r",
       {}, Record::Format::at2, 0.01, vantorik::detail::standard_gravity, {1, 2, 3}},
      {"CR alone, CR LF and LF in one file", "m.AT2", "PEER\rX\r\nUNITS OF G\nNPTS= 2, DT= 0.02\r\n4\r5", {},
       Record::Format::at2, 0.02, vantorik::detail::standard_gravity, {4, 5}},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.why);
    const Record r = vantorik::parse_motion(f.bytes, f.name, f.options);
    EXPECT_EQ(r.format, f.format);
    EXPECT_NEAR(r.dt, f.dt, 1e-12);
    EXPECT_EQ(r.scale, f.scale);
    ASSERT_EQ(r.acceleration.size(), f.values.size());
    double peak = 0;
    for (std::size_t i = 0; i < f.values.size(); ++i) {
      EXPECT_EQ(r.acceleration[i], f.values[i] * f.scale);
      peak = std::max(peak, std::fabs(f.values[i] * f.scale));
    }
    EXPECT_EQ(r.peak, peak);
  }
}

TEST(MotionReader, ScaleAndPeakReplaceTheUnitsFactor) {
  const std::string bytes = at2_head + "NPTS= 3, DT= 0.01\n0.1 -0.4 0.2\n";
  MotionOptions scale;
  scale.scale = 2;
  EXPECT_EQ(vantorik::parse_motion(bytes, "r.AT2", scale).acceleration[1], -0.8);
  MotionOptions pga;
  pga.pga = 3;
  const Record r = vantorik::parse_motion(bytes, "r.AT2", pga);
  EXPECT_DOUBLE_EQ(r.acceleration[1], -3);
  EXPECT_DOUBLE_EQ(r.peak, 3);
  EXPECT_DOUBLE_EQ(r.scale, 7.5);
  // The console says why an .AT2 record's values are multiplied.
  EXPECT_NE(vantorik::record_console(vantorik::parse_motion(bytes, "r.AT2")).find("the record is in g, the site in m/s^2"),
            std::string::npos);
  // A name from however deep a folder is given whole, each line ended.
  const std::string deep = std::string(600, 'd') + "/r.AT2";
  const std::string console = vantorik::record_console(vantorik::parse_motion(bytes, deep));
  EXPECT_EQ(console.rfind("record          " + deep + " (PEER NGA .AT2): 3 values at 0.01 s, 0.03 s\n", 0), 0u);
  EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 3);
  MotionOptions both = scale;
  both.pga = 1;
  EXPECT_THROW(vantorik::parse_motion(bytes, "r.AT2", both), std::invalid_argument);
  // A peak beyond any acceleration is refused before the record is read.
  MotionOptions huge;
  huge.pga = 1e308;
  try {
    vantorik::parse_motion(bytes, "r.AT2", huge);
    ADD_FAILURE() << "a peak of 1e308 taken";
  } catch (const std::invalid_argument& e) {
    EXPECT_EQ(std::string(e.what()), "motion: the peak acceleration 1e+308 is beyond the 1e+30 m/s^2 a record may reach");
  }
}

TEST(MotionReader, NamesTheFileTheLineAndTheCause) {
  MotionOptions dt;
  dt.dt = 0.01;
  MotionOptions huge = dt;
  huge.scale = 1e308;
  MotionOptions peak;
  peak.pga = 1e30;
  const struct {
    const char* why;
    std::string name, bytes;
    MotionOptions options;
    const char* message;
  } faults[] = {
      {"no NPTS on the fourth line", "a.AT2", at2_head + "DT= 0.01\n1 2\n", {},
       "a.AT2, line 4: expected the count and step of the record (NPTS= n, DT= step) on the fourth line"},
      {"a header cut short", "a.AT2", at2_head, {}, "a.AT2, line 3: no NPTS in the header"},
      {"NPTS without DT", "a.AT2", at2_head + "NPTS= 3\n", {}, "a.AT2, line 4: bad header line (\"NPTS= 3\"); expected the count and the step of the record "
       "(NPTS= n, DT= step); likely cause: DT missing"},
      {"fewer values than NPTS", "a.AT2", at2_head + "NPTS= 3, DT= 0.01\n1 2\n", {},
       "a.AT2, line 5: the header's NPTS= 3 but the file holds 2 values; likely cause: a record cut short"},
      {"more values than NPTS", "a.AT2", at2_head + "NPTS= 2, DT= 0.01\n1 2\n3\n", {},
       "a.AT2, line 6: more values than the header's NPTS= 2"},
      {"a NaN among the values", "a.AT2", at2_head + "NPTS= 3, DT= 0.01\n1 nan 2\n", {},
       "a.AT2, line 5: not a finite number in value 2 (\"nan\")"},
      {"a count beyond what a record may hold, before any value is read", "a.AT2",
       at2_head + "NPTS= 100000001, DT= 0.01\n", {}, "a.AT2, line 4: NPTS= 100000001 is more than the 100000000"},
      {"a step that is not positive", "a.AT2", at2_head + "NPTS= 1, DT= 0\n1\n", {}, "a.AT2, line 4: DT must be"},
      {"a word among the values", "a.AT2", at2_head + "NPTS= 2, DT= 0.01\n1 x\n", {},
       "a.AT2, line 5: bad real number in value 2 (\"x\")"},
      {"a gap in the times", "b.csv", "0 1\n0.01 2\n0.02 3\n0.04 4\n", {},
       "b.csv, line 4: the time step is not uniform: 0.04 after 0.02"},
      {"times going back", "b.csv", "0 1\n0 2\n", {}, "b.csv, line 2: the times must increase"},
      {"a row of one value in a two-column file", "b.csv", "0 1\n0.01\n", {},
       "b.csv, line 2: expected two values (time, acceleration), found 1"},
      {"three columns", "b.csv", "0 1 2\n", {}, "b.csv, line 1: expected one value (acceleration) or two"},
      {"a decimal comma splits each number in two", "b.csv", "0;0,1\n0,01;0,2\n", {},
       "b.csv, line 1: expected one value (acceleration) or two (time, acceleration) a line, found 3; likely cause: "
       "more columns than time and acceleration, or a decimal comma (0,01 for 0.01)"},
      {"a one-column record without its step", "c.txt", "1\n2\n", {}, "c.txt: a one-column record needs its step (--dt)"},
      {"a step given to a record that has its own", "b.csv", "0 1\n0.01 2\n", dt,
       "b.csv, line 1: --dt is for a one-column record"},
      {"one column with a decimal comma, read as two", "c.txt", "0,1\n0,2\n", dt,
       "c.txt, line 1: --dt is for a one-column record: this record gives its times; likely cause: a one-column "
       "record with a decimal comma (0,01 for 0.01), read as two columns"},
      {"an infinite value in one column", "c.txt", "1\ninf\n", dt, "c.txt, line 2: not a finite number in value 1 (\"inf\")"},
      {"a value in g that is no longer a number once scaled", "a.AT2", at2_head + "NPTS= 3, DT= 0.01\n0.1\n0.2 1e308\n",
       {},
       "a.AT2, line 6: an acceleration of inf m/s^2 (times the scale 9.80665), beyond the 1e+30 a record may reach, in "
       "value 2 (\"1e308\"); likely cause: a value in other units, or not an acceleration record"},
      {"a finite value beyond any acceleration, in m/s^2", "b.csv", "0 1\n0.01 -2e31\n", {},
       "b.csv, line 2: an acceleration of -2e+31 m/s^2 (times the scale 1), beyond the 1e+30"},
      {"a scale factor that takes the record beyond any acceleration", "c.txt", "0\n0.25\n", huge,
       "c.txt, line 2: an acceleration of 2.5e+307 m/s^2 (times the scale 1e+308), beyond the 1e+30 a record may "
       "reach, in value 1 (\"0.25\"); likely cause: a wrong scale factor"},
      {"a peak too small to be scaled to the peak asked for", "a.AT2", at2_head + "NPTS= 2, DT= 0.01\n1e-300 -2e-300\n",
       peak,
       "a.AT2, line 5: a peak too small to be scaled to the peak acceleration 1e+30 (the factor is beyond the largest "
       "number) in value 2 (\"-2e-300\")"},
      {"an empty file: no line to name", "c.txt", "", dt, "c.txt: the file is empty; expected a record"},
      {"an empty .AT2 file is empty, not a header without NPTS", "a.AT2", "", {},
       "a.AT2: the file is empty; expected a record"},
      {"a file of title and blank lines alone is not called empty", "c.txt", "time,acc\n\n", dt,
       "c.txt, line 2: no values in the file's 2 lines; likely cause: only title, comment or blank lines"},
  };
  for (const auto& f : faults) {
    SCOPED_TRACE(f.why);
    try {
      vantorik::parse_motion(f.bytes, f.name, f.options);
      ADD_FAILURE() << "no fault";
    } catch (const vantorik::InputError& e) {
      EXPECT_EQ(e.status, vantorik::exit_runtime);
      EXPECT_EQ(std::string(e.what()).rfind(f.message, 0), 0u) << e.what();
    }
  }
}

TEST(MotionReader, ReadsTheSharedRecordFromItsFile) {
  const Record r = vantorik::read_motion(testutil::sourcepath("examples/timeseries/NIS090.AT2").string());
  EXPECT_EQ(r.format, Record::Format::at2);
  EXPECT_EQ(r.acceleration.size(), 4096u);
  EXPECT_EQ(r.dt, 0.01);
  EXPECT_EQ(r.acceleration[0], 0.233833E-06 * 9.80665);
  EXPECT_THROW(vantorik::read_motion("/nonexistent/record.AT2"), vantorik::InputError);
  // A file read in blocks: a CR LF split between two of them is one line
  // end, so the lines after it keep their numbers; a CR-only file reads as
  // its text does.
  testutil::TempDir tmp;
  std::string crlf = "abc\r\n";  // five bytes: a CR falls on the last byte of the first 65,536
  for (int i = 0; i < 30000; ++i) crlf += "1\r\n";
  testutil::writefile(tmp.path / "r.txt", crlf + "x\r\n");
  MotionOptions dt;
  dt.dt = 0.01;
  try {
    vantorik::read_motion((tmp.path / "r.txt").string(), dt);
    ADD_FAILURE() << "no fault";
  } catch (const vantorik::InputError& e) {
    EXPECT_EQ(std::string(e.what()), (tmp.path / "r.txt").string() + ", line 30002: bad real number in value 1 (\"x\")");
  }
  testutil::writefile(tmp.path / "r.AT2", "PEER\rX\rUNITS OF G\rNPTS= 2, DT= 0.01\r1 2\r");
  EXPECT_EQ(vantorik::read_motion((tmp.path / "r.AT2").string()).acceleration.size(), 2u);
  // A file without line ends is refused at the longest line, not read into
  // memory to its end; a device without end shows it.
  try {
    vantorik::read_motion("/dev/zero", {});
    ADD_FAILURE() << "no fault";
  } catch (const vantorik::InputError& e) {
    EXPECT_EQ(std::string(e.what()), "/dev/zero, line 1: a line of more than 16777216 bytes; likely cause: not a text record");
  }
}

}  // namespace
