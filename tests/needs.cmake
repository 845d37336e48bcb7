# What the registered tests need from the machine. A build with the tests
# on that lacks a part of them stops at configure time, naming every missing
# part at once, rather than leaving the tests that need it out and passing
# over the rest.
#
#   vantorik_test_need(<found> <what it is (its Debian/Ubuntu package)>)
#       called where a part is looked for; <found> false records it missing
#   vantorik_test_needs_check()
#       called once, after every part was looked for
#
# A deliberately reduced build says so: -DVANTORIK_TESTS=OFF builds without
# any test, -DVANTORIK_PYTHON=OFF without the Python module and the tests
# that use it.

function(vantorik_test_need found what)
  if(NOT found)
    set_property(GLOBAL APPEND PROPERTY VANTORIK_TEST_MISSING "${what}")
  endif()
endfunction()

function(vantorik_test_needs_check)
  get_property(missing GLOBAL PROPERTY VANTORIK_TEST_MISSING)
  if(NOT missing)
    return()
  endif()
  list(JOIN missing "\n  " lines)
  message(FATAL_ERROR "The tests need what this machine lacks:\n  ${lines}\n"
    "tools/install-deps.sh installs them (on Debian or Ubuntu). Or build without them: "
    "-DVANTORIK_TESTS=OFF leaves out every test, -DVANTORIK_PYTHON=OFF the Python module "
    "and the tests that use it.")
endfunction()
