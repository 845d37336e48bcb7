# A program's reference page (docs/reference/<program>.md) as the plain text
# its --help prints: the title line and the Name heading dropped, "## Heading"
# as "Heading:", list items indented instead of dashed (their continuation
# lines further), links as their text, no code or emphasis marks, no HTML
# comments. Pages keep to that much Markdown (no tables), so the text reads
# as the page does.
#
#   cmake -DPAGE=<page.md> -DHEADER=<out.h> -P reference_text.cmake
#       writes a C++ header declaring vantorik::detail::help_text
#   cmake -DPAGE=<page.md> -DPROGRAM=<program> -P reference_text.cmake
#       runs "<program> --help" and fails unless it prints exactly that text
#       and ends with status 0
cmake_minimum_required(VERSION 3.20)

file(READ "${PAGE}" text)
# The title line (# program) names the page, not the help.
string(REGEX REPLACE "^# [^\n]*\n\n*" "" text "${text}")
# The Name section is the help's first line, without its heading.
string(REGEX REPLACE "^## Name\n\n*" "" text "${text}")
string(REGEX REPLACE "<!--[^>]*-->\n?" "" text "${text}")
string(REGEX REPLACE "(^|\n)## ([^\n]*)" "\\1\\2:" text "${text}")
# A list item's continuation lines (indented by two) stay under its text.
string(REGEX REPLACE "\n  ([^ ])" "\n    \\1" text "${text}")
string(REGEX REPLACE "(^|\n)- " "\\1  " text "${text}")
string(REGEX REPLACE "\\[([^]]*)\\]\\([^)]*\\)" "\\1" text "${text}")
string(REPLACE "`" "" text "${text}")
string(REPLACE "**" "" text "${text}")
string(REGEX REPLACE "\n\n\n+" "\n\n" text "${text}")
string(REGEX REPLACE "\n+$" "\n" text "${text}")

if(DEFINED HEADER)
  get_filename_component(page_name "${PAGE}" NAME)
  if(text MATCHES "\\)help\"")
    message(FATAL_ERROR "${PAGE}: the text holds )help\", which ends the string")
  endif()
  set(out "// Generated at build time from docs/reference/${page_name} by")
  string(APPEND out " cmake/reference_text.cmake:\n// edit the page, not this file.\n")
  string(APPEND out "#pragma once\n\nnamespace vantorik::detail {\n\n")
  string(APPEND out "// What --help prints.\ninline constexpr char help_text[] = R\"help(${text})help\";\n\n")
  string(APPEND out "}  // namespace vantorik::detail\n")
  # Written only when it changes, so that an unchanged page compiles nothing.
  set(old "")
  if(EXISTS "${HEADER}")
    file(READ "${HEADER}" old)
  endif()
  if(NOT old STREQUAL out)
    file(WRITE "${HEADER}" "${out}")
  endif()
elseif(DEFINED PROGRAM)
  execute_process(COMMAND "${PROGRAM}" --help RESULT_VARIABLE status OUTPUT_VARIABLE printed)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help: status ${status}, not 0")
  endif()
  if(NOT printed STREQUAL text)
    get_filename_component(name "${PAGE}" NAME_WE)
    file(WRITE "${name}.help-expected" "${text}")
    file(WRITE "${name}.help-printed" "${printed}")
    message(FATAL_ERROR "${PROGRAM} --help differs from ${PAGE}: compare "
      "${name}.help-expected with ${name}.help-printed (in ${CMAKE_CURRENT_BINARY_DIR})")
  endif()
else()
  message(FATAL_ERROR "give -DHEADER=<file> or -DPROGRAM=<program>")
endif()
