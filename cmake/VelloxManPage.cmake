# vellox_man_page(TARGET <executable target> INCLUDE <help2man include file> OUTPUT <variable>)
#
# Makes the section-1 manual page of a program from its --help, with help2man, every time the
# program is built, gzipped as Debian installs manual pages: the help is the single source of
# the page's synopsis, description, options, exit status and examples. The include file adds
# what only a manual has (SEE ALSO). Sets <variable> to the page's path.
#
# The help's first paragraph after the usage lines is its summary; it becomes the NAME line.
# A help heading "Exit status:" becomes the page's EXIT STATUS section (help2man would make it a
# sub-section of whatever section it follows).

if(CMAKE_SCRIPT_MODE_FILE)
  # Build-time step, with PROGRAM, NAME, VERSION, INCLUDE, HELP2MAN, GZIP and OUTPUT.
  execute_process(COMMAND "${PROGRAM}" --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
  endif()
  string(REGEX REPLACE "^Usage:[^\n]*\n(  or:[^\n]*\n)*" "" afterUsage "${help}")
  string(FIND "${afterUsage}" "\n\n" end)
  string(SUBSTRING "${afterUsage}" 0 ${end} summary)
  string(REPLACE "\n" " " summary "${summary}")
  string(REGEX REPLACE "\\.$" "" summary "${summary}")
  if(summary STREQUAL "")
    message(FATAL_ERROR "${PROGRAM} --help has no summary after its usage lines")
  endif()
  # "Collect listings." reads "vellox-cli - collect listings" on the NAME line.
  string(SUBSTRING "${summary}" 0 1 first)
  string(SUBSTRING "${summary}" 1 -1 rest)
  string(TOLOWER "${first}" first)

  set(roff "${OUTPUT}.roff")
  # The help holds UTF-8 (Chinese examples); help2man passes it through only in a UTF-8 locale.
  execute_process(
    COMMAND "${HELP2MAN}" --no-info --section=1 --locale=C.UTF-8 "--version-string=${VERSION}"
            "--name=${first}${rest}" "--include=${INCLUDE}" --output=${roff} "${PROGRAM}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed on ${PROGRAM} (${status})")
  endif()
  file(READ "${roff}" text)
  string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" text "${text}")
  # Examples are command lines: each stays on its line, unfilled, as the help shows it.
  string(FIND "${text}" ".SH EXAMPLES\n" examples)
  if(examples GREATER -1)
    string(SUBSTRING "${text}" 0 ${examples} before)
    string(SUBSTRING "${text}" ${examples} -1 after)
    string(REPLACE ".SH EXAMPLES\n" ".SH EXAMPLES\n.nf\n" after "${after}")
    string(FIND "${after}" "\n.SH " next)
    if(next GREATER -1)
      math(EXPR next "${next} + 1")
      string(SUBSTRING "${after}" 0 ${next} head)
      string(SUBSTRING "${after}" ${next} -1 tail)
      set(after "${head}.fi\n${tail}")
    else()
      string(APPEND after ".fi\n")
    endif()
    set(text "${before}${after}")
  endif()
  file(WRITE "${roff}" "${text}")
  # -n: no name or time stamp in the gzip header, so the same page gives the same file.
  execute_process(COMMAND "${GZIP}" -9n -c "${roff}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed on ${roff}")
  endif()
  return()
endif()

set(_VELLOX_MAN_PAGE_SCRIPT "${CMAKE_CURRENT_LIST_FILE}")

function(vellox_man_page)
  cmake_parse_arguments(M "" "TARGET;INCLUDE;OUTPUT" "" ${ARGN})
  foreach(arg TARGET INCLUDE OUTPUT)
    if(NOT M_${arg})
      message(FATAL_ERROR "vellox_man_page: ${arg} is required")
    endif()
  endforeach()
  find_program(VELLOX_HELP2MAN help2man REQUIRED)
  find_program(VELLOX_GZIP gzip REQUIRED)
  get_filename_component(include "${M_INCLUDE}" ABSOLUTE)
  get_target_property(name ${M_TARGET} OUTPUT_NAME)
  if(NOT name)
    set(name ${M_TARGET})
  endif()
  set(page "${CMAKE_CURRENT_BINARY_DIR}/man/${name}.1.gz")
  file(MAKE_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}/man")
  add_custom_command(
    OUTPUT "${page}"
    COMMAND "${CMAKE_COMMAND}"
      "-DPROGRAM=$<TARGET_FILE:${M_TARGET}>"
      "-DVERSION=${PROJECT_VERSION}"
      "-DINCLUDE=${include}"
      "-DHELP2MAN=${VELLOX_HELP2MAN}"
      "-DGZIP=${VELLOX_GZIP}"
      "-DOUTPUT=${page}"
      -P "${_VELLOX_MAN_PAGE_SCRIPT}"
    DEPENDS ${M_TARGET} "$<TARGET_FILE:${M_TARGET}>" "${include}" "${_VELLOX_MAN_PAGE_SCRIPT}"
    COMMENT "Writing the manual page of ${name} from its --help"
    VERBATIM)
  add_custom_target(${M_TARGET}_man_page ALL DEPENDS "${page}")
  set(${M_OUTPUT} "${page}" PARENT_SCOPE)
endfunction()
