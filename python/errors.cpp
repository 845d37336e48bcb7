// The library's exceptions as the module's exception classes: one translator
// for every call.
#include "errors.h"

#include <exception>

#include "core/failure.h"

namespace vpy {

std::atomic<std::uint64_t> interrupts{0};
unsigned long main_thread = 0;

namespace {

// The module's exception classes, held for the life of the process.
PyObject* error_type = nullptr;
PyObject* checkfailed_type = nullptr;
PyObject* inputerror_type = nullptr;
PyObject* usageerror_type = nullptr;
PyObject* warning_type = nullptr;

}  // namespace

void warn(const std::vector<vantorik::Warning>& warnings) {
  for (const vantorik::Warning& w : warnings)
    if (PyErr_WarnEx(warning_type, w.text.c_str(), 2) < 0) throw py::error_already_set();
}

py::str text(const std::string& s) {
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

namespace {

void raise(PyObject* type, const std::string& message, int status) {
  py::object e = py::reinterpret_borrow<py::object>(type)(text(message));
  e.attr("status") = status;
  PyErr_SetObject(type, e.ptr());
}

// The check's name as Python sees it: the enumerator's own spelling.
const char* checkname(vantorik::Check c) {
  using vantorik::Check;
  switch (c) {
    case Check::top_depth: return "top_depth";
    case Check::thickness: return "thickness";
    case Check::input_row: return "input_row";
    case Check::period_order: return "period_order";
    case Check::no_spectrum: return "no_spectrum";
    case Check::no_frequency: return "no_frequency";
    case Check::curve_layer: return "curve_layer";
    case Check::curve_strain: return "curve_strain";
    case Check::curve_modulus: return "curve_modulus";
    case Check::curve_damping: return "curve_damping";
    case Check::curve_order: return "curve_order";
    case Check::curve_points: return "curve_points";
    case Check::companion: return "companion";
  }
  return "unknown";
}

// The library's failure as the module's exception: the status and the
// message are the library's mapping, only the class is the module's.
void translate(std::exception_ptr p) {
  using Kind = vantorik::detail::Failure::Kind;
  const vantorik::detail::Failure f = vantorik::detail::failure(p);
  const std::string message = vantorik::detail::unlined(f.diagnostic);
  switch (f.kind) {
    case Kind::check: {
      std::string console = f.console;
      while (!console.empty() && console.back() == '\n') console.pop_back();
      py::object x = py::reinterpret_borrow<py::object>(checkfailed_type)(text(console));
      x.attr("status") = f.status;
      x.attr("console") = py::bytes(f.bytes);
      x.attr("message") = text(message);
      x.attr("check") = checkname(f.check->check);
      x.attr("file") = text(f.check->file);
      x.attr("row") = f.check->row;
      x.attr("layer") = f.check->layer;
      x.attr("value") = f.check->value;
      x.attr("low") = f.check->low;
      x.attr("high") = f.check->high;
      PyErr_SetObject(checkfailed_type, x.ptr());
      return;
    }
    case Kind::input: return raise(inputerror_type, message, f.status);
    case Kind::usage: return raise(usageerror_type, message, f.status);
    case Kind::error:
    case Kind::memory: return raise(error_type, message, f.status);
    case Kind::other: break;
  }
  // Not the library's: pybind11's own translation (ValueError for an
  // invalid argument, and so on).
  std::rethrow_exception(p);
}

}  // namespace

void bind_errors(py::module_& m) {
  // Exceptions.
  py::object error = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.Error",
      "Every failure reported by the analysis. .status is the exit status the\n"
      "program gives for the same fault (2 input, 3 failed check, 1 memory).",
      PyExc_Exception, nullptr));
  py::object checkfailed = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.CheckFailed",
      "A failed input check, or no natural frequency found: the program's\n"
      "console message as text (str(e)), .console the same lines as the\n"
      "program writes them (Shift_JIS bytes, CR LF), .status 3; .message the\n"
      "English line naming the file, the row, the value and what is allowed;\n"
      ".check (e.g. 'input_row'), .file, .row, .layer, .value, .low, .high.",
      error.ptr(), nullptr));
  py::object inputerror = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.InputError",
      "Malformed or unreadable input text: the message names the file, the\n"
      "line, the value position and, where it can be told, the cause.\n"
      ".status is 2.",
      error.ptr(), nullptr));
  // An argument no input file can give: both a vantorik.Error and the
  // ValueError Python code expects of a bad argument.
  py::object usagebases = py::make_tuple(error, py::reinterpret_borrow<py::object>(PyExc_ValueError));
  py::object usageerror = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.UsageError",
      "An argument out of range (an option, nmode, an input row), a\n"
      "vantorik.Error with .status 2 and a ValueError.",
      usagebases.ptr(), nullptr));
  py::object warning = py::reinterpret_steal<py::object>(PyErr_NewExceptionWithDoc(
      "vantorik.VantorikWarning",
      "A value the checks let through that is likely a mistake (a damping ratio\n"
      "in percent, a unit weight for a density, a decimal comma), or a result to\n"
      "read with care (a natural period outside the spectrum, a strain beyond\n"
      "1 %): the warnings the programs print on standard error.",
      PyExc_UserWarning, nullptr));
  if (!error || !checkfailed || !inputerror || !usageerror || !warning) throw py::error_already_set();
  m.add_object("VantorikWarning", warning);
  warning_type = warning.inc_ref().ptr();
  main_thread = py::module_::import("threading").attr("main_thread")().attr("ident").cast<unsigned long>();
  m.def(
      "_interrupt_calls", [] { interrupts.fetch_add(1); },
      "Stops every call of the module running now, on any thread, with KeyboardInterrupt.");
  m.add_object("Error", error);
  m.add_object("CheckFailed", checkfailed);
  m.add_object("InputError", inputerror);
  m.add_object("UsageError", usageerror);
  usageerror_type = usageerror.inc_ref().ptr();
  error_type = error.inc_ref().ptr();
  checkfailed_type = checkfailed.inc_ref().ptr();
  inputerror_type = inputerror.inc_ref().ptr();
  py::register_exception_translator(translate);
}

}  // namespace vpy
