# The doc test: every command of README.md, docs/ and examples/ meant to run
# (tests/doctest.py says how a page marks them), run in a scratch copy of the
# examples with the built programs on the PATH. Included after the programs
# and the Python module are defined: the pages use both.
if(TARGET vantorik_python AND TARGET vantorik-plot AND TARGET vantorik-eql AND TARGET vantorik-rvt)
  add_test(NAME docs_commands
    COMMAND "${Python3_EXECUTABLE}" ${PROJECT_SOURCE_DIR}/tests/doctest.py
      --source ${PROJECT_SOURCE_DIR} --build ${PROJECT_BINARY_DIR} --python "${Python3_EXECUTABLE}")
  set_tests_properties(docs_commands PROPERTIES LABELS docs TIMEOUT 1800)
else()
  # Only a build without the module (VANTORIK_PYTHON=OFF) comes here: with
  # it on, a missing part of the module stops the configure.
  message(STATUS "tests: the doc test and the Python tests need the Python module; left out (VANTORIK_PYTHON=OFF)")
endif()
