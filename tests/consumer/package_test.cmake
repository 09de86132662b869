# The installed package, in a scratch prefix under the build tree:
#
#   cmake -DSTEP=install|consumer|headers|runner -DBUILD_DIR=<build> -DSCRATCH=<dir> -DSOURCE=<tests/consumer>
#         [-DCXX=<compiler>] [-DBUILD_TYPE=<type>] [-DLINK_FLAGS=<flags>] -P package_test.cmake
#
# install: `cmake --install` of the build into SCRATCH/prefix, and the files a user needs are there;
# consumer: a project of its own finds the package (find_package(orv)), links orv::sequence, builds
# and runs; headers: the same project compiles one translation unit that includes every installed
# header; runner: the installed orv-run finds its share/ and tool directory in the install tree
# and runs the bundled default parameter set.

cmake_minimum_required(VERSION 3.25)

set(prefix "${SCRATCH}/prefix")

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}${err}")
  endif()
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

function(expect_in text wanted what)
  string(FIND "${text}" "${wanted}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${what} lacks\n  ${wanted}\nit is:\n${text}")
  endif()
endfunction()

if(STEP STREQUAL "install")
  file(REMOVE_RECURSE "${prefix}")
  run_checked("cmake --install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${prefix}")
  foreach(f bin/orv-run include/orv/engine/generic.h include/orv/host/host.h
          include/orv/sequence/entry.h share/orv/params/default.par share/orv/system/pulsecal
          share/orv/user/shapelib lib/cmake/orv/orvConfig.cmake lib/cmake/orv/orvTargets.cmake)
    if(NOT EXISTS "${prefix}/${f}")
      message(FATAL_ERROR "the install lacks ${f}")
    endif()
  endforeach()
  # The headers of a folder's own sources stay in the source tree (two of them define the same
  # source name, so they cannot even be included together).
  foreach(h host/internal.h base/source.h engine/source.h rf/source.h gradients/source.h
          gradients/internal.h modules/source.h modules/epi_internal.h lists/source.h
          lists/internal.h lists/summing.h)
    if(EXISTS "${prefix}/include/orv/${h}")
      message(FATAL_ERROR "the private header ${h} was installed")
    endif()
  endforeach()
  file(GLOB_RECURSE installed "${prefix}/include/orv/*.h")
  foreach(h IN LISTS installed)
    file(STRINGS "${h}" private REGEX "folder's sources only|not part of the [a-z']+ interface")
    if(private)
      message(FATAL_ERROR "${h} says it is private, and was installed:\n${private}")
    endif()
  endforeach()
  if(NOT IS_DIRECTORY "${prefix}/libexec/orv")
    message(FATAL_ERROR "the install lacks the tool directory libexec/orv")
  endif()

elseif(STEP STREQUAL "consumer")
  set(build "${SCRATCH}/consumer")
  file(REMOVE_RECURSE "${build}")
  set(args -S "${SOURCE}" -B "${build}" -G Ninja "-DCMAKE_PREFIX_PATH=${prefix}")
  if(CXX)
    list(APPEND args "-DCMAKE_CXX_COMPILER=${CXX}")
  endif()
  if(BUILD_TYPE)
    list(APPEND args "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
  endif()
  if(LINK_FLAGS)
    list(APPEND args "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
  endif()
  run_checked("configuring the consumer" "${CMAKE_COMMAND}" ${args})
  run_checked("building the consumer" "${CMAKE_COMMAND}" --build "${build}")
  run_checked("running the consumer" "${build}/consumer")
  expect_in("${out}" "250 samples, 0.1008 G/cm, moment 1.000000e-04 G/cm*s" "the consumer's output")

elseif(STEP STREQUAL "headers")
  set(build "${SCRATCH}/headers")
  file(REMOVE_RECURSE "${build}")
  set(args -S "${SOURCE}" -B "${build}" -G Ninja "-DCMAKE_PREFIX_PATH=${prefix}")
  if(CXX)
    list(APPEND args "-DCMAKE_CXX_COMPILER=${CXX}")
  endif()
  run_checked("configuring the consumer" "${CMAKE_COMMAND}" ${args})
  # The unit names every header of the install tree, as counted here on its own.
  file(GLOB_RECURSE installed RELATIVE "${prefix}/include/orv" "${prefix}/include/orv/*.h")
  list(LENGTH installed count)
  if(count LESS 50)
    message(FATAL_ERROR "only ${count} installed headers")
  endif()
  file(STRINGS "${build}/every_header.cpp" includes REGEX "^#include ")
  list(LENGTH includes included)
  if(NOT included EQUAL count)
    message(FATAL_ERROR "the unit includes ${included} headers of the ${count} installed")
  endif()
  foreach(h IN LISTS installed)
    list(FIND includes "#include \"${h}\"" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "the unit lacks ${h}")
    endif()
  endforeach()
  run_checked("compiling every installed header in one unit"
              "${CMAKE_COMMAND}" --build "${build}" --target every_header)

elseif(STEP STREQUAL "runner")
  file(REAL_PATH "${prefix}" prefix)  # as the program sees its own location
  set(program "${prefix}/bin/orv-run")
  set(tmp "${SCRATCH}/tmp")
  file(REMOVE_RECURSE "${tmp}")
  file(MAKE_DIRECTORY "${tmp}")
  # From another working directory, with no override: the program's own location counts.
  run_checked("orv-run --help" "${CMAKE_COMMAND}" -E env --unset=ORV_SHARE_DIR --unset=ORV_TOOLDIR
              "${program}" --help)
  expect_in("${out}" "bundled directory   ${prefix}/share/orv\n                      (beside the program, in the install tree)" "orv-run --help")
  expect_in("${out}" "tool directory      ${prefix}/libexec/orv\n" "orv-run --help")
  run_checked("orv-run on the default parameter set"
              "${CMAKE_COMMAND}" -E env --unset=ORV_SHARE_DIR --unset=ORV_TOOLDIR "TMPDIR=${tmp}"
              "${program}" "${prefix}/share/orv/params/default.par")
  expect_in("${err}" "orv-run: run directory ${tmp}/orv-run-" "orv-run's standard error")
  file(GLOB runs "${tmp}/orv-run-*/user/wavelib/decoupling/WURST180")
  if(NOT runs)
    message(FATAL_ERROR "the run directory was not filled from the installed share/orv")
  endif()

else()
  message(FATAL_ERROR "STEP must be install, consumer, headers or runner")
endif()
