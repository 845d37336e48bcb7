// Arguments in: Python objects made the library's types, checked before any
// work, with errors that name the argument.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>

#include "common.h"

namespace vpy {

// An argument taken as Python gives it and converted in the function's body
// by the helpers below, which name the argument in every error; pybind11's
// own conversion would refuse it with "incompatible function arguments" or
// "Unable to cast", naming none. The tag gives the type the signature shows.
template <class Tag>
struct Given {
  py::object obj;
};

#define VPY_GIVEN(Type, shown)                                                   \
  struct Type##Tag {                                                            \
    static constexpr auto name = pybind11::detail::const_name(shown);           \
  };                                                                            \
  using Type = Given<Type##Tag>

VPY_GIVEN(Number, "float");
VPY_GIVEN(MaybeNumber, "Optional[float]");
VPY_GIVEN(Integer, "int");
VPY_GIVEN(MaybeInteger, "Optional[int]");
VPY_GIVEN(Name, "str");
VPY_GIVEN(MaybeName, "Optional[str]");
VPY_GIVEN(Bytes, "bytes");
VPY_GIVEN(MotionGiven, "vantorik.Motion");
VPY_GIVEN(MaybeMotion, "Optional[vantorik.Motion]");
#undef VPY_GIVEN

// The Python name of an object's type, for messages.
std::string type_name(py::handle obj);

// A real number: an int or a float, numpy's too; not a bool, a str or an
// array. TypeError naming the argument otherwise.
double real(py::handle obj, const char* name);
// The same, and finite (ValueError otherwise).
double finite(py::handle obj, const char* name);
std::optional<double> maybe_real(py::handle obj, const char* name);

// An integer (Python's or numpy's; not a bool, a float or a str) from low to
// high: TypeError for another type, ValueError outside the range.
long long integer(py::handle obj, const char* name, long long low, long long high);
std::optional<long long> maybe_integer(py::handle obj, const char* name, long long low, long long high);
// An integer from 0 to 2**64 - 1 (a seed, an index).
std::uint64_t unsigned64(py::handle obj, const char* name);

// A str (TypeError otherwise); with `allowed`, one of them (ValueError).
std::string text_of(py::handle obj, const char* name, std::initializer_list<const char*> allowed = {});
std::optional<std::string> maybe_text(py::handle obj, const char* name, std::initializer_list<const char*> allowed = {});

// A path: a str, bytes or os.PathLike without a NUL byte.
std::string path(py::handle obj, const char* name);

}  // namespace vpy

namespace pybind11::detail {
template <class Tag>
struct type_caster<vpy::Given<Tag>> {
  PYBIND11_TYPE_CASTER(vpy::Given<Tag>, Tag::name);
  bool load(handle src, bool) {
    value.obj = reinterpret_borrow<object>(src);
    return true;
  }
  static handle cast(const vpy::Given<Tag>& v, return_value_policy, handle) { return v.obj.inc_ref(); }
};
}  // namespace pybind11::detail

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
    // Every function calls its site argument "site".
    if (!isinstance<vantorik::Site>(src))
      throw type_error("site must be a vantorik.Site, not " + vpy::type_name(src));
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

vantorik::Site makesite(py::handle layers, py::handle spectrum, py::handle depths, py::handle scale,
                        py::handle input_row);

// The bytes of an input file: bytes, bytearray or memoryview. A str is refused:
// the program reads bytes, and an encoding guessed here would change them.
std::string filebytes(py::handle obj, const char* name);

// Curves from the bytes of curves.csv (read by the library's reader and
// checked), from a mapping of layer row (from 1) to an (k, 3) array, or from
// a sequence of such arrays, one per row from the surface, None for none.
vantorik::Curves makecurves(py::handle obj, const vantorik::Site& site);

vantorik::MotionOptions motionoptions(py::handle dt, py::handle scale, py::handle pga);

// The names of the complex moduli, as vantorik.rvt and vantorik.timeseries
// take them.
vantorik::Modulus modulus_of(py::handle obj, const char* name);

// The random-vibration options as vantorik-rvt takes them: a duration, or a
// magnitude with a distance for the duration of a point source. None takes
// the default of each (10 s, 'vanmarcke', 'seed').
vantorik::RvtOptions rvtoptions(py::handle duration, py::handle peak_factor, py::handle modulus,
                                py::handle magnitude = py::none(), py::handle distance = py::none());

// Toro's velocity parameters: a site class, or a dict of them (with
// 'site_class' for those not given); name is the argument's.
vantorik::ToroVelocity velocity_of(py::handle obj, const char* name);

vantorik::Variation makevariation(py::handle velocity, py::handle layering, py::handle base, py::handle curves,
                                  py::handle sublayer = py::float_(0.0));

// "'a', 'b' or 'c'": the registry's names in a message.
std::string quoted(const std::vector<std::string>& names);

}  // namespace vpy
