// Fuzz target of the nonlinear analysis's result files read back (what
// vantorik-plot draws). The first byte chooses:
//   0  the bytes are an "nl.csv" (parse_nl_csv)
//   1  the bytes are an "nl_spectra.csv" (parse_nl_spectra_csv)
//   2  the bytes are an "nl_loops.csv" (parse_nl_loops_csv)
// A reader may refuse its text only with an InputError of status 2 whose
// message names the file and holds printable ASCII only; what it accepts is
// tables of equal columns (a loop's strains and stresses one a time), and
// the text the analysis's formatter writes of it reads back to the same
// values to the printed digits (written again, the same bytes). Anything
// else (a crash, a sanitizer report, another exception) is a fault.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fail.h"
#include "vantorik/vantorik.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& detail) { fuzzing::fail("nonlinear_fuzz", what, detail); }

template <class Read>
bool readable(Read read, const char* file) {
  try {
    read();
    return true;
  } catch (const vantorik::InputError& e) {
    const std::string_view what = e.what();
    if (e.status != vantorik::exit_runtime) fail("reader refused with a status other than 2", e.what());
    if (what.rfind(std::string(file) + ", line ", 0) != 0 && what.rfind(std::string(file) + ": ", 0) != 0)
      fail("diagnostic does not name the file", e.what());
    for (char c : what)
      if (c < 0x20 || c > 0x7e) fail("diagnostic holds a byte that is not printable ASCII", e.what());
    return false;
  }
}

void equal(const std::vector<const std::vector<double>*>& columns, const char* file) {
  for (const std::vector<double>* c : columns)
    if (c->size() != columns.front()->size()) fail("columns of unequal length", file);
}

// Written by format, read by parse, written again: the same bytes.
template <class Table, class Parse, class Fill>
void roundtrip(const Table& t, Parse parse, Fill fill, std::string (*format)(const vantorik::NonlinearResult&),
               const char* file) {
  vantorik::NonlinearResult r;
  fill(r, t);
  const std::string text = format(r);
  Table again;
  if (!readable([&] { again = parse(text); }, file)) fail("the formatter's text is refused", text.substr(0, 300));
  vantorik::NonlinearResult r2;
  fill(r2, again);
  if (format(r2) != text) fail("the formatter's text reads back otherwise", text.substr(0, 300));
}

void nl(std::string_view bytes) {
  vantorik::TsTable t;
  if (!readable([&] { t = vantorik::parse_nl_csv(bytes); }, vantorik::files::nl)) return;
  equal({&t.z, &t.aabs, &t.vrel, &t.drel, &t.strain, &t.stress}, vantorik::files::nl);
  roundtrip(
      t, vantorik::parse_nl_csv,
      [](vantorik::NonlinearResult& r, const vantorik::TsTable& x) {
        r.z = x.z, r.aabs = x.aabs, r.vrel = x.vrel, r.drel = x.drel, r.strain = x.strain, r.stress = x.stress;
      },
      vantorik::format_nl_csv, vantorik::files::nl);
}

void spectra(std::string_view bytes) {
  vantorik::SpectraTable t;
  if (!readable([&] { t = vantorik::parse_nl_spectra_csv(bytes); }, vantorik::files::nl_spectra)) return;
  equal({&t.period, &t.input, &t.basetop, &t.surface}, vantorik::files::nl_spectra);
  if (!t.design.empty() && t.design.size() != t.period.size()) fail("a design column of another length", "");
  roundtrip(
      t, vantorik::parse_nl_spectra_csv,
      [](vantorik::NonlinearResult& r, const vantorik::SpectraTable& x) {
        r.period = x.period, r.design = x.design, r.input = x.input, r.basetop = x.basetop, r.surface = x.surface;
      },
      vantorik::format_nl_spectra_csv, vantorik::files::nl_spectra);
}

void loops(std::string_view bytes) {
  vantorik::NlLoopsTable t;
  if (!readable([&] { t = vantorik::parse_nl_loops_csv(bytes); }, vantorik::files::nl_loops)) return;
  if (t.strain.size() != t.rows.size() || t.stress.size() != t.rows.size()) fail("loops other than the rows", "");
  for (std::size_t l = 0; l < t.rows.size(); ++l)
    if (t.strain[l].size() != t.time.size() || t.stress[l].size() != t.time.size())
      fail("a loop of other samples than the times", std::to_string(t.rows[l]));
  roundtrip(
      t, vantorik::parse_nl_loops_csv,
      [](vantorik::NonlinearResult& r, const vantorik::NlLoopsTable& x) {
        r.loop_rows = x.rows, r.time = x.time, r.loop_strain = x.strain, r.loop_stress = x.stress;
      },
      vantorik::format_nl_loops_csv, vantorik::files::nl_loops);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0:
      nl(bytes);
      break;
    case 1:
      spectra(bytes);
      break;
    default:
      loops(bytes);
  }
  return 0;
}
