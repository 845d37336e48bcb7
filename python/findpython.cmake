# Finds what the Python module needs: an interpreter with numpy, its headers
# and pybind11. Sets pybind11_FOUND; without it the module is not built.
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
if(Python3_FOUND)
  execute_process(COMMAND "${Python3_EXECUTABLE}" -c "import numpy"
    RESULT_VARIABLE no_numpy OUTPUT_QUIET ERROR_QUIET)
endif()
if(Python3_FOUND AND no_numpy EQUAL 0)
  # pybind11 from the system, or the one installed for this interpreter.
  execute_process(COMMAND "${Python3_EXECUTABLE}" -m pybind11 --cmakedir
    OUTPUT_VARIABLE pybind11_hint OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  find_package(pybind11 CONFIG QUIET HINTS "${pybind11_hint}")
endif()
if(NOT pybind11_FOUND)
  message(STATUS "python: no python3 with numpy, its headers and pybind11 "
    "(Debian: python3-dev python3-numpy python3-pybind11); the module is not built")
endif()
