# Finds what the Python module needs: an interpreter with numpy, its headers
# and pybind11. Sets pybind11_FOUND; without it the module is not built, and
# a build with the tests on stops, naming what is missing (tests/needs.cmake).
#
# The module must be built for the interpreter that will import it, and that
# interpreter must have numpy. A version manager's python3 often comes first
# on the PATH without numpy while the system's has it, so unless
# Python3_EXECUTABLE is given, the first python3 on the PATH that imports
# numpy is taken.
if(NOT Python3_EXECUTABLE)
  string(REPLACE ":" ";" path_dirs "$ENV{PATH}")
  foreach(dir IN LISTS path_dirs ITEMS /usr/bin)
    if(dir AND EXISTS "${dir}/python3")
      execute_process(COMMAND "${dir}/python3" -c "import numpy"
        RESULT_VARIABLE no_numpy OUTPUT_QUIET ERROR_QUIET)
      if(no_numpy EQUAL 0)
        set(Python3_EXECUTABLE "${dir}/python3" CACHE FILEPATH "The Python interpreter the module is built for")
        break()
      endif()
    endif()
  endforeach()
endif()

find_package(Python3 COMPONENTS Interpreter Development.Module)

# Whether the interpreter imports a package: vantorik_python_imports(numpy).
function(vantorik_python_imports package)
  set(found FALSE)
  if(Python3_Interpreter_FOUND)
    execute_process(COMMAND "${Python3_EXECUTABLE}" -c "import ${package}"
      RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
    if(status EQUAL 0)
      set(found TRUE)
    endif()
  endif()
  set(python_has_${package} ${found} PARENT_SCOPE)
endfunction()

# What the module needs, each named with its Debian/Ubuntu package.
set(python_missing)
if(NOT Python3_Interpreter_FOUND)
  list(APPEND python_missing "a Python 3 interpreter (python3)")
else()
  set(python_for " for ${Python3_EXECUTABLE}")
  if(NOT Python3_Development.Module_FOUND)
    list(APPEND python_missing "Python's headers${python_for} (python3-dev)")
  endif()
  vantorik_python_imports(numpy)
  if(NOT python_has_numpy)
    list(APPEND python_missing "numpy${python_for} (python3-numpy)")
  endif()
endif()
if(Python3_Interpreter_FOUND AND Python3_Development.Module_FOUND)
  # pybind11 from the system, or the one installed for this interpreter.
  execute_process(COMMAND "${Python3_EXECUTABLE}" -m pybind11 --cmakedir
    OUTPUT_VARIABLE pybind11_hint OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  find_package(pybind11 CONFIG QUIET HINTS "${pybind11_hint}")
  if(NOT pybind11_FOUND)
    list(APPEND python_missing "pybind11${python_for} (python3-pybind11)")
  endif()
endif()

# pybind11_FOUND stands for all of it: the module is built only then.
if(python_missing)
  set(pybind11_FOUND FALSE)
endif()

if(VANTORIK_TESTS)
  # The module's tests, its examples and the doc test run in this
  # interpreter: pytest, matplotlib for the examples' figures, distributed
  # for a study on a Dask cluster.
  foreach(need IN LISTS python_missing)
    vantorik_test_need(FALSE "${need}: the Python module, its tests, the doc test")
  endforeach()
  set(python_test_pytest "the Python tests")
  set(python_test_matplotlib "the Python examples, the doc test")
  set(python_test_distributed "the Python test of a study on a Dask cluster")
  if(Python3_Interpreter_FOUND)
    foreach(package pytest matplotlib distributed)
      vantorik_python_imports(${package})
      vantorik_test_need("${python_has_${package}}"
        "${package}${python_for} (python3-${package}): ${python_test_${package}}")
    endforeach()
  endif()
elseif(python_missing)
  list(JOIN python_missing ", " python_missing)
  message(STATUS "python: the module is not built; it needs ${python_missing}")
endif()
