# The layering check on a small tree with deliberately wrong includes and links: it must fail and
# name each one by file and line, and nothing else (tests/, comments and allowed includes pass).
#
#   cmake -DCHECKER=<cmake/layering.cmake> -DFIXTURE=<tests/layering/fixture> -P checker_test.cmake

cmake_minimum_required(VERSION 3.25)

execute_process(COMMAND "${CMAKE_COMMAND}" -DORV_ROOT=${FIXTURE} -P "${CHECKER}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(text "${out}${err}")
# CMake names the checker by its path in its own error line; the path of the tree it lives in
# must not count as a name the check gave.
string(REPLACE "${CHECKER}" "<checker>" text "${text}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree with wrong includes:\n${text}")
endif()

set(expected
    [=[base/wrong_include.h:3: "engine/raster.h": base/ may use only host/]=]
    [=[engine/relative.h:1: "../rf/rfpulse.h": includes name their folder from the top of the tree]=]
    [=[rf/statements_user.cpp:4: "host/statements.h" (the raw host statements) may be included only in host/ and base/]=]
    [=[modules/globals.h:3: "host/internal.h" (the stand-in's internals) may be included only in host/]=]
    [=[sequence/standin_user.h:2: "host/standin.h" (the stand-in's own interface) may be included only in host/ and runner/]=]
    [=[generator/CMakeLists.txt:3: orv_engine: generator/ may use only rf/, base/ and host/]=]
    [=[layering: 6 include(s) or link(s) the layering does not allow]=])
foreach(line IN LISTS expected)
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the check's report lacks\n  ${line}\nit said:\n${text}")
  endif()
endforeach()
foreach(clean host/inner.cpp runner/main.cpp tests/ rf/statements_user.cpp:5 sequence/standin_user.h:1
              lists/ orv_sequence orv_rf orv_base)
  string(FIND "${text}" "${clean}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the check named '${clean}', which is allowed:\n${text}")
  endif()
endforeach()
message("the check fails on the fixture tree, naming each wrong include and link by file and line")
