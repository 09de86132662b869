# The installed package, in a scratch prefix under the build tree:
#
#   cmake -DSTEP=install|consumer|shared|headers|runner -DBUILD_DIR=<build> -DSCRATCH=<dir> -DSOURCE=<tests/consumer>
#         [-DCXX=<compiler>] [-DBUILD_TYPE=<type>] [-DLINK_FLAGS=<flags>] [-DVERSION=<version>]
#         -P package_test.cmake
#
# install: `cmake --install` of the build into SCRATCH/prefix, and the files a user needs are there;
# consumer: a project of its own finds the package (find_package(orv)), links orv::sequence, builds
# and runs the README's guide (main.cpp), each step's line checked, the streams of its own
# sequence in the three builds and the time its preparation module plays among them; shared: the same project builds
# a shared object linking orv::sequence and a program loads it; headers: the same project compiles
# one translation unit that includes every installed header; runner: the installed orv-run finds
# its share/ and tool directory in the install tree, names the project's version and runs the
# bundled default parameter set.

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

# Configures the consumer project in SCRATCH/<name> against the install; `build` names it.
function(configure_consumer name)
  set(build "${SCRATCH}/${name}")
  file(REMOVE_RECURSE "${build}")
  set(args -S "${SOURCE}" -B "${build}" -G Ninja "-DCMAKE_PREFIX_PATH=${prefix}")
  if(CXX)
    list(APPEND args "-DCMAKE_CXX_COMPILER=${CXX}")
  endif()
  if(BUILD_TYPE)
    list(APPEND args "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}")
  endif()
  if(LINK_FLAGS)
    list(APPEND args "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" "-DCMAKE_SHARED_LINKER_FLAGS=${LINK_FLAGS}")
  endif()
  run_checked("configuring the consumer" "${CMAKE_COMMAND}" ${args})
  set(build "${build}" PARENT_SCOPE)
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
  configure_consumer(consumer)
  run_checked("building the consumer" "${CMAKE_COMMAND}" --build "${build}")
  set(user "${SCRATCH}/consumer-user")
  file(REMOVE_RECURSE "${user}")
  file(MAKE_DIRECTORY "${user}/shapelib")
  run_checked("running the consumer" "${build}/consumer" "${prefix}/share/orv/system" "${user}")
  foreach(line
      "trapezoid: 250 samples, 0.1008 G/cm, moment 1.000000e-04 G/cm*s\n"
      "init_rf: sinc, 2000 us, excitation bandwidth product 4.35, power 24 dB 3659\n"
      "shape_rf: ORVsinc_p1.RF, 500 samples, error 0\n"
      "writeGradList: sum1.GRD, 1.5 ms, peak 0.1510 G/cm\n"
      # The sequence of its own: the same statements in each build, as the host takes them.
      "acquisition: 9 statements\n  status(0)\n"
      "  gen_shapedpulseoffset(\"gauss\", 0.002, 50, 1e-05, 1e-05, -1000, 1)\n"
      "  delay(4e-06)\n  genRFShapedPulse(0.002, \"sinc\", 50, 1e-05, 1e-05, 0, 0, 1)\n"
      "  phase_encode3_oblshapedgradient(\"spoil1\", \"\", \"\", 0.001, 0.10080645161290322, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0)\n"
      "fsatTime is the time it plays\n"
      "display: 9 statements\n  87 status  0 1 0 A 0 \n"
      "  136 shapedpulseoffset  1 1 1 2 rof1 0.0000100000 rof2 0.0000100000  1  ?gauss zero 50 fsat_rf.rfDuration 0.0020000001 fsatfrq -1000.0000000000 \n"
      "  10 delay  1 0 1 4e-6 0.0000040000 \n"
      "  31 obl_shapedgradient  12 2 3 x ?spoil1 1.00 1  0.00 0 spoiler.duration 0.0010000000 spoiler.amp 0.1008064523 psi 0.0000000000 \n"
      "timing: 9 statements\n  ZEVtimer(87, 0, 0, 0)\n"
      "  ZEVtimer(48, 0, 0, 3, 0, 0, 0, 0, 0.002, 1e-05, 1e-05)\n"
      "  ZEVtimer(10, 0, 0, 1, 0, 0, 0, 0, 4e-06)\n"
      "  ZEVtimer(31, 0, 2, 1, 1, 1, 0, 0, 0.001)\n"
      "failed: error 15, File open failed.\n")
    expect_in("${out}" "${line}" "the consumer's output")
  endforeach()
  # The preparation module plays its statements for a time above 0, the time it reports.
  if(NOT out MATCHES "\nfatsat: [0-9]+\\.[0-9]+ ms played, fsatTime is the time it plays\n"
     OR out MATCHES "fatsat: 0\\.000 ms")
    message(FATAL_ERROR "the fat saturation plays no time or another than it reports:\n${out}")
  endif()
  # A gradient statement's amplitude is the peak its shape file plays: the file's STRENGTH.
  file(STRINGS "${user}/shapelib/spoil1.GRD" strength REGEX "^# STRENGTH:")
  if(NOT strength STREQUAL "# STRENGTH:   1.00806452e-01")
    message(FATAL_ERROR "spoil1.GRD's strength is '${strength}', not the statement's amplitude")
  endif()
  # No sink is set in a program of its own: the host's warning naming the file and the reason
  # reaches its standard error, and nothing else does.
  set(warning "warn_message: Gradient shape file \"/nouser/shapelib/crush1.GRD\" cannot be opened: No such file or directory\n")
  if(NOT err STREQUAL warning)
    message(FATAL_ERROR "the consumer's standard error is not\n  ${warning}it is:\n${err}")
  endif()
  foreach(f ORVsinc_p1.RF sum1.GRD spoil1.GRD fsatcrush1.GRD)
    if(NOT EXISTS "${user}/shapelib/${f}")
      message(FATAL_ERROR "the consumer wrote no ${f} into its user directory")
    endif()
  endforeach()

elseif(STEP STREQUAL "shared")
  configure_consumer(shared)
  run_checked("building a shared object that links orv::sequence"
              "${CMAKE_COMMAND}" --build "${build}" --target consumer_module load_module)
  file(GLOB module "${build}/*consumer_module*.so")
  run_checked("loading the shared object" "${build}/load_module" "${module}")
  expect_in("${out}" "module: 0.1008 G/cm, error 0\n" "the loaded module's output")

elseif(STEP STREQUAL "headers")
  configure_consumer(headers)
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
  run_checked("orv-run --version" "${program}" --version)
  if(NOT out STREQUAL "orv-run ${VERSION}\n")
    message(FATAL_ERROR "orv-run --version printed '${out}', not 'orv-run ${VERSION}'")
  endif()
  run_checked("orv-run on the default parameter set"
              "${CMAKE_COMMAND}" -E env --unset=ORV_SHARE_DIR --unset=ORV_TOOLDIR "TMPDIR=${tmp}"
              "${program}" "${prefix}/share/orv/params/default.par")
  expect_in("${err}" "orv-run: run directory ${tmp}/orv-run-" "orv-run's standard error")
  file(GLOB runs "${tmp}/orv-run-*/user/wavelib/decoupling/WURST180")
  if(NOT runs)
    message(FATAL_ERROR "the run directory was not filled from the installed share/orv")
  endif()

else()
  message(FATAL_ERROR "STEP must be install, consumer, shared, headers or runner")
endif()
