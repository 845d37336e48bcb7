// vantorik-curves: soils.csv read and checked, the stresses of the profile,
// curves.csv written, and the program run ahead of vantorik-eql.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "testutil.h"
#include "vantorik/vantorik.h"

namespace {

// Three layers over the base: 2 m of 1.8 t/m3, 3 m of 2.0, 5 m of 1.9.
const char* const layer_csv = "0,1.8,150,1,0.03\r\n2,2.0,200,1,0.03\r\n5,1.9,250,1,0.03\r\n10,2.1,500,1,0.02\r\n";

std::vector<vantorik::Layer> layers() {
  return {{0, 1.8, 150, 1, 0.03}, {2, 2.0, 200, 1, 0.03}, {5, 1.9, 250, 1, 0.03}, {10, 2.1, 500, 1, 0.02}};
}

// Each bad soils.csv with the line and cause its fault names.
TEST(Soils, FaultsNameFileLineAndCause) {
  struct Case {
    const char* why;
    const char* soils;
    int status;
    const char* message;
  };
  const Case cases[] = {
      {"a model that is not known", "1-3,darendelli,pi=20\n", 3,
       "soils.csv, line 1: unknown soil model in value 2 (\"darendelli\"); expected darendeli, menq, vucetic-dobry, "
       "seed-idriss-sand, idriss-1990 or epri"},
      {"a table's range the source does not carry", "1-3,seed-idriss-sand,range=lower\n", 3,
       "soils.csv, line 1: Seed-Idriss sand range \"lower\" is not carried: the report has no lower G/G0 and no upper "
       "damping (mean or upper)"},
      {"a plasticity index beyond the published curves", "1-3,vucetic-dobry,pi=250\n", 3,
       "soils.csv, line 1: Vucetic-Dobry plasticity index 250 is outside [0, 200]"},
      {"a soil the table does not have", "1-3,idriss-1990,soil=silt\n", 3,
       "soils.csv, line 1: Idriss (1990) soil \"silt\" is not known (clay or sand)"},
      {"EPRI by plasticity and by depth at once", "1-3,epri,pi=30,depth=5\n", 3,
       "soils.csv, line 1: epri takes pi (cohesive soils) or depth (cohesionless soils by depth range), not both"},
      {"a parameter the table does not take", "1-3,idriss-1990,pi=20\n", 3,
       "soils.csv, line 1: unknown parameter in value 3 (\"pi\"); expected one of idriss-1990's (soil)"},
      {"a parameter out of range", "1,darendeli,pi=20\n2-3,menq,cu=0.8\n", 3,
       "soils.csv, line 2: Menq uniformity coefficient 0.8 is outside [1, 100]"},
      {"a parameter given twice: neither value taken silently", "1-3,darendeli,pi=10, ocr=1, pi=50\n", 3,
       "soils.csv, line 1: parameter \"pi\" is given twice (\"pi=10\", then \"pi=50\"); give each parameter once"},
      {"a word given twice, spaced differently", "1-3,idriss-1990,soil=clay,soil = sand\n", 3,
       "soils.csv, line 1: parameter \"soil\" is given twice (\"soil=clay\", then \"soil = sand\"); give each parameter "
       "once"},
      {"a parameter of the other model", "# soils\n1-3,menq,pi=20\n", 3,
       "soils.csv, line 2: unknown parameter in value 3 (\"pi\"); expected one of menq's (cu, d50, stress, cycles)"},
      {"a layer without a soil", "1,darendeli\n3,menq\n", 3,
       "soils.csv: layer 2 of layer.csv has no soil; every layer above the base needs one"},
      {"a layer given twice", "1-2,darendeli\n2-3,menq\n", 3,
       "soils.csv, line 2: layer 2 has a soil already, on line 1"},
      {"the base is not a layer with a soil", "1-4,darendeli\n", 3,
       "soils.csv, line 1: no such layer in value 1 (\"1-4\"); expected layers among those of layer.csv (1 to 3)"},
      {"a value that is not a number", "1-3,darendeli,pi=twenty\n", 2,
       "soils.csv, line 1: bad real number for pi in value 3 (\"twenty\")"},
      {"a parameter without a value", "1-3,darendeli,pi\n", 2,
       "soils.csv, line 1: bad parameter in value 3 (\"pi\"); expected name=value"},
      {"a value's bytes shown escaped: no byte-order mark or control byte reaches the message",
       "1-3,\xEF\xBB\xBF" "darendeli\x01\n", 3,
       "soils.csv, line 1: unknown soil model in value 2 (\"\\uFEFFdarendeli\\x01\"); expected darendeli, menq, "
       "vucetic-dobry, seed-idriss-sand, idriss-1990 or epri"},
      {"a stress from the profile below the model's range", "1,darendeli,pi=10\n", 3, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    vantorik::CurvesOptions o;
    // The last case: a layer as heavy as water, under water from the
    // surface, has no effective stress.
    if (!c.message) o.water_table = 0;
    const auto out = vantorik::curves_texts(c.message ? layer_csv : "0,1.0,100,1,0.03\r\n2,2,300,1,0.02\r\n", c.soils, o);
    EXPECT_EQ(out.status, c.status);
    EXPECT_FALSE(out.curves_csv);
    const std::string& text = c.status == 3 ? out.console : out.diagnostic;
    if (c.message)
      EXPECT_EQ(text, std::string(c.message) + "\n");
    else
      EXPECT_NE(text.find("soils.csv, line 1: layer 1: Darendeli mean effective stress"), std::string::npos) << text;
  }
  // EPRI's depth taken from the profile below its deepest range: a layer
  // whose middle lies at 350 m.
  const auto deep = vantorik::curves_texts("0,1.8,300,1,0.03\r\n700,2.1,900,1,0.02\r\n", "1,epri\n");
  EXPECT_EQ(deep.status, 3);
  EXPECT_EQ(deep.console,
            "soils.csv, line 1: layer 1: EPRI depth (m) 350 is outside [0, 304.8] (the depth of the layer's middle)\n");
}

// The mean effective stress at each layer's middle, by hand: 1 m into layer
// 1 (17.65 kPa), 3.5 m (35.30 + 29.42), 7.5 m (35.30 + 58.84 + 47.07), water
// from 3 m, k0 0.5: (1 + 2 k0) / 3 = 2/3.
TEST(Soils, MeanEffectiveStressFromTheProfile) {
  vantorik::CurvesOptions o;
  o.water_table = 3;
  const auto s = vantorik::mean_effective_stress(layers(), o);
  ASSERT_EQ(s.size(), 3u);
  const double g = vantorik::units::gravity, atm = vantorik::units::atmosphere;
  const double v[3] = {1.8 * g * 1, 1.8 * g * 2 + 2.0 * g * 1.5 - g * 0.5,
                       1.8 * g * 2 + 2.0 * g * 3 + 1.9 * g * 2.5 - g * 4.5};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(s[static_cast<std::size_t>(i)], v[i] * 2 / 3 / atm, 1e-12) << i;
}

// The file written reads back through the curves.csv reader to the same
// curves, sublayers of one soil with their own stresses (or depths), a given
// stress kept; the console names each layer's model and what chose its curve,
// and claims no stress for a table.
TEST(Soils, CurvesTextReadsBack) {
  vantorik::CurvesOptions o;
  o.points = 12;
  const auto strains = vantorik::log_strains(1e-6, 1e-1, 12);
  const auto stress = vantorik::mean_effective_stress(layers(), o);
  struct Case {
    const char* soils;
    std::vector<vantorik::CurvePoint> expect[3];
    const char* console;
  };
  const Case cases[] = {
      {"1-2, darendeli, pi=30, ocr=1\r\n3,menq,cu=2,d50=0.4,stress=2\r\n",
       {vantorik::darendeli({30, 1, stress[0], 1, 10}, strains), vantorik::darendeli({30, 1, stress[1], 1, 10}, strains),
        vantorik::menq({2, 0.4, 2, 10}, strains)},
       "layer 1: darendeli, mean effective stress 0.116 atm (computed)\n"
       "layer 2: darendeli, mean effective stress 0.426 atm (computed)\n"
       "layer 3: menq, mean effective stress 2 atm\n"},
      {"1,vucetic-dobry,pi=40\n2,epri\n3,epri,depth=7\n",
       {vantorik::vucetic_dobry(40, strains), vantorik::epri_depth(3.5, strains), vantorik::epri_depth(7, strains)},
       "layer 1: vucetic-dobry, plasticity index 40\n"
       "layer 2: epri, depth 3.5 m (computed), range 0-20 ft\n"
       "layer 3: epri, depth 7 m, range 20-50 ft\n"},
      {"1,seed-idriss-sand\n2,idriss-1990,soil=sand\n3,epri,pi=30\n",
       {vantorik::seed_idriss_sand("mean", strains), vantorik::idriss_1990("sand", strains),
        vantorik::epri_plasticity(30, strains)},
       "layer 1: seed-idriss-sand, range mean\n"
       "layer 2: idriss-1990, sand\n"
       "layer 3: epri, plasticity index 30\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.soils);
    const auto out = vantorik::curves_texts(layer_csv, c.soils, o);
    ASSERT_EQ(out.status, 0) << out.console << out.diagnostic;
    const vantorik::Curves back = vantorik::parse_curves(*out.curves_csv, 3);
    ASSERT_EQ(back.layer.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(back.layer[i].size(), 12u);
      for (std::size_t k = 0; k < 12; ++k) {
        EXPECT_EQ(back.layer[i][k].strain, c.expect[i][k].strain);
        EXPECT_EQ(back.layer[i][k].modulus, c.expect[i][k].modulus);
        EXPECT_EQ(back.layer[i][k].damping, c.expect[i][k].damping);
      }
    }
    EXPECT_EQ(out.console, c.console);
  }
}

// The program in the eql example's folder: curves.csv written from soils.csv,
// then vantorik-eql converges on it.
TEST(Soils, ProgramWritesCurvesThatEqlRuns) {
  testutil::TempDir tmp;
  for (const char* name : {"layer.csv", "S_AG.csv", "depth.csv"})
    std::filesystem::copy_file(testutil::sourcepath(std::string("examples/eql/") + name), tmp.path / name);
  // The models of the stress, then the published tables.
  for (const char* soils : {"1-4,darendeli,pi=20,ocr=1\n5-8,darendeli,pi=40\n9-11,menq,cu=3,d50=1\n",
                            "1-2,seed-idriss-sand,range=upper\n3-4,idriss-1990\n5-7,vucetic-dobry,pi=30\n"
                            "8,epri,pi=50\n9-11,epri\n"}) {
    SCOPED_TRACE(soils);
    std::filesystem::remove(tmp.path / "layer_eq.csv");
    testutil::writefile(tmp.path / "soils.csv", soils);
    const auto curves = testutil::runtool("vantorik-curves", tmp.path, " --points=30 --water-table 2 --k0 0.6");
    ASSERT_EQ(curves.status, 0) << curves.out << curves.err;
    EXPECT_EQ(curves.err, "");
    EXPECT_EQ(vantorik::parse_curves(testutil::readfile(tmp.path / "curves.csv"), 11).layer[10].size(), 30u);
    const auto eql = testutil::runtool("vantorik-eql", tmp.path);
    EXPECT_EQ(eql.status, 0) << eql.out << eql.err;
    EXPECT_TRUE(std::filesystem::exists(tmp.path / "layer_eq.csv"));
  }
  const std::string bytes = testutil::readfile(tmp.path / "curves.csv");

  // A fault leaves the curves.csv it found.
  testutil::writefile(tmp.path / "soils.csv", "1-10,darendeli\n");
  const auto bad = testutil::runtool("vantorik-curves", tmp.path);
  EXPECT_EQ(bad.status, 3);
  EXPECT_EQ(bad.out, "soils.csv: layer 11 of layer.csv has no soil; every layer above the base needs one\n");
  EXPECT_EQ(testutil::readfile(tmp.path / "curves.csv"), bytes);
  const auto option = testutil::runtool("vantorik-curves", tmp.path, " --k0 -1");
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(option.err.rfind("vantorik-curves: --k0: bad value (\"-1\"); expected a positive number", 0), 0u) << option.err;
}

// A count of strains beyond any curve's need is refused at once, with the
// allowed range, by the program and by the library alike, before any memory is
// asked for (2147483647 strains would be 16 GB of curves); the most allowed is
// still a curve.
TEST(Soils, StrainCountsBeyondAnyCurveAreRefusedAtOnce) {
  testutil::TempDir tmp;
  for (const char* name : {"layer.csv", "S_AG.csv", "depth.csv"})
    std::filesystem::copy_file(testutil::sourcepath(std::string("examples/eql/") + name), tmp.path / name);
  testutil::writefile(tmp.path / "soils.csv", "1-11,darendeli,pi=20\n");
  struct Case {
    const char* points;
    const char* why;
  };
  const Case cases[] = {{"10001", "one more than a curve may have"}, {"2147483647", "the largest whole number"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto run = testutil::runtool("vantorik-curves", tmp.path, std::string(" --points ") + c.points);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, std::string("vantorik-curves: --points: bad value (\"") + c.points +
                           "\"); expected a whole number from 2 to 10000 (the most strains a curve may have) (see "
                           "vantorik-curves --help)\n");
    EXPECT_FALSE(std::filesystem::exists(tmp.path / "curves.csv"));
    vantorik::CurvesOptions o;
    o.points = std::stoi(c.points);
    const auto out = vantorik::curves_texts(testutil::readfile(tmp.path / "layer.csv"), "1-11,darendeli,pi=20\n", o);
    EXPECT_EQ(out.status, 2);
    EXPECT_EQ(out.diagnostic, std::string("vantorik: ") + c.points +
                                  " strains a curve are more than the 10000 a curve may have (2 to 10000)\n");
    try {
      vantorik::log_strains(1e-6, 1e-1, o.points);
      ADD_FAILURE() << "log_strains took " << c.points << " strains";
    } catch (const vantorik::UsageError& e) {
      EXPECT_EQ(std::string(e.what()), std::string("vantorik: ") + c.points +
                                           " strains a curve are more than the 10000 a curve may have (2 to 10000)");
    }
  }
  const auto most = testutil::runtool("vantorik-curves", tmp.path, " --points 10000");
  EXPECT_EQ(most.status, 0) << most.err;
  EXPECT_EQ(vantorik::parse_curves(testutil::readfile(tmp.path / "curves.csv"), 11).layer[0].size(), 10000u);
}

}  // namespace
