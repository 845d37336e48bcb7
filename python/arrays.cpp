// Arrays out.
#include "arrays.h"

#include <stdexcept>
#include <utility>

namespace vpy {

py::array_t<double> array(std::vector<double>&& v, std::vector<py::ssize_t> shape) {
  py::ssize_t n = 1;
  for (py::ssize_t k : shape) n *= k;
  if (static_cast<std::size_t>(n) != v.size())
    throw std::runtime_error("vantorik: a result array has " + std::to_string(v.size()) +
                             " values where " + std::to_string(n) + " were expected");
  auto* owned = new std::vector<double>(std::move(v));
  py::capsule base(owned, [](void* p) { delete static_cast<std::vector<double>*>(p); });
  py::array_t<double> a(shape, owned->data(), base);
  // As pybind11 itself marks arrays read-only: a flag, without a call into Python.
  py::detail::array_proxy(a.ptr())->flags &= ~py::detail::npy_api::NPY_ARRAY_WRITEABLE_;
  return a;
}

py::array_t<double> array(std::vector<double>&& v) {
  const auto n = static_cast<py::ssize_t>(v.size());
  return array(std::move(v), {n});
}

py::object optionalbytes(const std::optional<std::string>& s) {
  if (!s) return py::none();
  return py::bytes(*s);
}

}  // namespace vpy
