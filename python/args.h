// Arguments in: Python objects made the library's types, checked before any
// work, with errors that name the argument.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "common.h"

// A site argument: a vantorik.Site whose __init__ has run. Site.__new__ alone
// makes an instance with no site in it; reading it would read freed or
// uninitialised memory, so it is refused here, before any use.
struct SiteArg {
  const vantorik::Site* site = nullptr;
  const vantorik::Site& operator*() const { return *site; }
};

namespace pybind11::detail {
template <>
struct type_caster<SiteArg> {
  PYBIND11_TYPE_CASTER(SiteArg, const_name("vantorik.Site"));
  bool load(handle src, bool) {
    if (!isinstance<vantorik::Site>(src)) return false;
    auto vh = reinterpret_cast<instance*>(src.ptr())->get_value_and_holder(get_type_info(typeid(vantorik::Site)));
    if (!vh.holder_constructed()) throw type_error("this vantorik.Site was made without its __init__");
    value.site = vh.value_ptr<vantorik::Site>();
    return true;
  }
  static handle cast(const SiteArg&, return_value_policy, handle) { return none().release(); }
};
}  // namespace pybind11::detail

namespace vpy {

// Any array-like of real numbers as a C-contiguous float64 array of the given
// number of dimensions (and, for 2, columns). Strings, objects, booleans and
// complex numbers are a TypeError; a wrong shape is a ValueError.
py::array_t<double> numbers(py::handle obj, const char* name, int ndim, py::ssize_t cols = 0);

vantorik::Site makesite(py::handle layers, py::handle spectrum, py::handle depths, double scale, int input_row);

// The bytes of an input file: bytes, bytearray or memoryview. A str is refused:
// the program reads bytes, and an encoding guessed here would change them.
std::string filebytes(py::handle obj, const char* name);

// Curves from the bytes of curves.csv (read by the library's reader and
// checked), from a mapping of layer row (from 1) to an (k, 3) array, or from
// a sequence of such arrays, one per row from the surface, None for none.
vantorik::Curves makecurves(py::handle obj, const vantorik::Site& site);

vantorik::MotionOptions motionoptions(std::optional<double> dt, std::optional<double> scale,
                                      std::optional<double> pga);

// The random-vibration options as vantorik-rvt takes them: a duration, or a
// magnitude with a distance for the duration of a point source.
vantorik::RvtOptions rvtoptions(std::optional<double> duration, const std::string& peak_factor,
                                const std::string& modulus, std::optional<double> magnitude = std::nullopt,
                                std::optional<double> distance = std::nullopt);

vantorik::Variation makevariation(py::handle velocity, py::handle layering, py::handle base, py::handle curves,
                                  double sublayer = 0);

// "'a', 'b' or 'c'": the registry's names in a message.
std::string quoted(const std::vector<std::string>& names);

}  // namespace vpy
