# Installs the built project to a fresh prefix, then configures, builds and
# runs the consumer project against it. Run by ctest with cmake -P and:
#   BUILD_DIR  the built project   SOURCE_DIR  tests/consumer
#   WORK_DIR   scratch folder      COMPILER, CXX_FLAGS, LINK_FLAGS  as the build's
set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})

function(step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${ARGN}")
  endif()
endfunction()

step(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
foreach(f bin/vantorik include/vantorik/vantorik.h)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# The installed archive exports, in namespace vantorik itself, only what the
# installed header declares: the library's own parts live in
# vantorik::detail (or in unnamed namespaces).
find_program(NM nm REQUIRED)
file(GLOB archive ${prefix}/lib*/libvantorik.a)
execute_process(COMMAND ${NM} -C --defined-only ${archive} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "nm ${archive} failed")
endif()
# The header is the umbrella and the parts it includes, all installed.
file(GLOB installed_headers ${prefix}/include/vantorik/*.h)
set(header "")
foreach(h IN LISTS installed_headers)
  file(READ ${h} part)
  string(APPEND header "${part}")
endforeach()
string(REGEX REPLACE "//[^\n]*" "" header "${header}")
string(REGEX MATCHALL "vantorik::[A-Za-z_][A-Za-z_0-9]*" named "${symbols}")
list(REMOVE_DUPLICATES named)
set(strays)
foreach(name IN LISTS named)
  string(REPLACE "vantorik::" "" word ${name})
  if(word STREQUAL "detail")
    continue()
  endif()
  if(NOT header MATCHES "[^A-Za-z_0-9]${word}[^A-Za-z_0-9]")
    list(APPEND strays ${name})
  endif()
endforeach()
if(strays)
  message(FATAL_ERROR "the archive exports names its header does not declare: ${strays}")
endif()

step(${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${WORK_DIR}/build -DCMAKE_PREFIX_PATH=${prefix}
     -DCMAKE_CXX_COMPILER=${COMPILER} "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
step(${CMAKE_COMMAND} --build ${WORK_DIR}/build)
step(${WORK_DIR}/build/app)
file(REMOVE_RECURSE ${WORK_DIR})
