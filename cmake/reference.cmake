# One source per program's reference: docs/reference/<program>.md.
#
#   vantorik_reference(<program>)          --help text, man page, test
#   vantorik_reference(<program> NO_HELP)  man page only (vantorik takes no options)
#
# From the page, at build time: the header help/<program>.h declaring
# vantorik::detail::help_text (the program includes it and prints it for
# --help), and with pandoc present the man page <program>.1 (installed in
# man1; without pandoc there is no man page and the build goes on). The test
# reference_<program> checks that <program> --help prints the page's text.
find_program(VANTORIK_PANDOC pandoc)
set(vantorik_reference_script ${CMAKE_CURRENT_LIST_DIR}/reference_text.cmake)

function(vantorik_reference program)
  cmake_parse_arguments(arg "NO_HELP" "" "" ${ARGN})
  set(page ${PROJECT_SOURCE_DIR}/docs/reference/${program}.md)
  set(outputs)
  if(NOT arg_NO_HELP)
    set(header ${PROJECT_BINARY_DIR}/help/${program}.h)
    add_custom_command(OUTPUT ${header}
      COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DHEADER=${header} -P ${vantorik_reference_script}
      DEPENDS ${page} ${vantorik_reference_script}
      COMMENT "Help text of ${program} from its reference page")
    list(APPEND outputs ${header})
  endif()
  if(VANTORIK_PANDOC)
    # The title line becomes the man page's title; the page's sections its
    # sections. No date, so that the page depends on its source alone.
    set(man ${PROJECT_BINARY_DIR}/man/${program}.1)
    add_custom_command(OUTPUT ${man}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${VANTORIK_PANDOC} --standalone --from markdown-smart --to man --shift-heading-level-by=-1
        --metadata section=1 --metadata "header=vantorik ${PROJECT_VERSION}" --metadata "footer=vantorik"
        --output ${man} ${page}
      DEPENDS ${page}
      COMMENT "Man page of ${program}")
    list(APPEND outputs ${man})
    install(FILES ${man} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  endif()
  add_custom_target(${program}_reference ALL DEPENDS ${outputs})
  if(NOT arg_NO_HELP)
    add_dependencies(${program} ${program}_reference)
    target_include_directories(${program} PRIVATE ${PROJECT_BINARY_DIR})
    if(VANTORIK_TESTS)
      add_test(NAME reference_${program}
        COMMAND ${CMAKE_COMMAND} -DPAGE=${page} -DPROGRAM=$<TARGET_FILE:${program}> -P ${vantorik_reference_script})
      set_tests_properties(reference_${program} PROPERTIES LABELS docs)
    endif()
  endif()
endfunction()
