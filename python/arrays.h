// Arrays out: the library's vectors handed to numpy.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common.h"

namespace vpy {

// A vector handed to numpy without a copy, read-only, of the given shape.
py::array_t<double> array(std::vector<double>&& v, std::vector<py::ssize_t> shape);
py::array_t<double> array(std::vector<double>&& v);

py::object optionalbytes(const std::optional<std::string>& s);

}  // namespace vpy
