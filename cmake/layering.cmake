# The layering check: every folder of the library includes, and links, only the folders below it.
#
#   cmake -DORV_ROOT=<tree> -P cmake/layering.cmake
#
# reads every #include of the library's folders under <tree> (not tests/ nor bench/) and every
# orv_<folder> target named in a folder's CMakeLists.txt, and fails naming FILE:LINE for each one
# that the table below does not allow. This table is the one statement of the layering.

cmake_minimum_required(VERSION 3.25)

# The folders, bottom first, and what each may use besides itself.
set(orv_folders host base engine rf gradients modules lists sequence runner generator)
set(orv_uses_host)
set(orv_uses_base host)
set(orv_uses_engine base host)
set(orv_uses_rf engine base host)
set(orv_uses_gradients rf engine base host)
set(orv_uses_modules gradients rf engine base host)
set(orv_uses_lists modules gradients rf engine base host)
set(orv_uses_sequence lists modules gradients rf engine base host)
set(orv_uses_runner sequence lists modules gradients rf engine base host)
set(orv_uses_generator rf base host)

# Headers of host/ that not every folder above it may include: who may, besides host/ itself.
set(orv_restricted host/statements.h host/standin.h host/internal.h)
set(orv_restricted_host/statements.h base)  # the raw host statements: only the statement layer
set(orv_restricted_host/standin.h runner)   # the stand-in's own interface: the host's main
set(orv_restricted_host/internal.h)         # the stand-in's own sources only
set(orv_why_host/statements.h "the raw host statements")
set(orv_why_host/standin.h "the stand-in's own interface")
set(orv_why_host/internal.h "the stand-in's internals")

if(NOT ORV_ROOT)
  message(FATAL_ERROR "layering: give the tree to check with -DORV_ROOT=<dir>")
endif()
get_filename_component(root "${ORV_ROOT}" ABSOLUTE)

# "a, b and c" from a list.
function(orv_words out)
  set(words "")
  list(LENGTH ARGN n)
  if(n EQUAL 0)
    set(words "its own headers")
  endif()
  set(i 0)
  foreach(w IN LISTS ARGN)
    math(EXPR i "${i} + 1")
    if(i EQUAL 1)
      set(words "${w}/")
    elseif(i EQUAL n)
      set(words "${words} and ${w}/")
    else()
      set(words "${words}, ${w}/")
    endif()
  endforeach()
  set(${out} "${words}" PARENT_SCOPE)
endfunction()

# The lines of a file as a list, whatever characters they hold (";" and brackets would otherwise
# split or join list items): they come back with SEMI, OPEN and CLOSE standing for those three.
string(ASCII 1 SEMI)
string(ASCII 2 OPEN)
string(ASCII 3 CLOSE)
function(orv_lines file out)
  file(READ "${file}" text)
  string(REPLACE ";" "${SEMI}" text "${text}")
  string(REPLACE "[" "${OPEN}" text "${text}")
  string(REPLACE "]" "${CLOSE}" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

set(faults "")
set(nfiles 0)
set(nincludes 0)

foreach(folder IN LISTS orv_folders)
  if(NOT IS_DIRECTORY "${root}/${folder}")
    continue()
  endif()
  set(allowed ${folder} ${orv_uses_${folder}})
  orv_words(may ${orv_uses_${folder}})

  # Includes.
  file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${root}"
       "${root}/${folder}/*.h" "${root}/${folder}/*.hpp" "${root}/${folder}/*.cpp"
       "${root}/${folder}/*.cc" "${root}/${folder}/*.ipp" "${root}/${folder}/*.inl")
  list(SORT sources)
  foreach(source IN LISTS sources)
    math(EXPR nfiles "${nfiles} + 1")
    orv_lines("${root}/${source}" lines)
    set(lineno 0)
    foreach(line IN LISTS lines)
      math(EXPR lineno "${lineno} + 1")
      if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]*)[\">]")
        continue()
      endif()
      set(quote "${CMAKE_MATCH_1}")
      set(path "${CMAKE_MATCH_2}")
      set(where "${source}:${lineno}")
      if(path MATCHES "^([^/]+)/")
        set(top "${CMAKE_MATCH_1}")
      elseif(quote STREQUAL "\"")
        set(top "${folder}")  # a header beside the including file
      else()
        continue()  # <vector> and the like
      endif()
      if(top STREQUAL ".." OR top STREQUAL ".")
        list(APPEND faults "${where}: \"${path}\": includes name their folder from the top of the tree")
        continue()
      endif()
      if(NOT top IN_LIST orv_folders)
        continue()  # not one of the library's folders (<gtest/gtest.h>)
      endif()
      math(EXPR nincludes "${nincludes} + 1")
      if(NOT top IN_LIST allowed)
        list(APPEND faults "${where}: \"${path}\": ${folder}/ may use only ${may}")
      elseif(path IN_LIST orv_restricted AND NOT folder STREQUAL top
             AND NOT folder IN_LIST orv_restricted_${path})
        orv_words(who host ${orv_restricted_${path}})
        list(APPEND faults
             "${where}: \"${path}\" (${orv_why_${path}}) may be included only in ${who}")
      endif()
    endforeach()
  endforeach()

  # Links: every orv_<folder> target a folder's CMakeLists.txt names.
  set(cmakelists "${folder}/CMakeLists.txt")
  if(EXISTS "${root}/${cmakelists}")
    orv_lines("${root}/${cmakelists}" lines)
    set(lineno 0)
    foreach(line IN LISTS lines)
      math(EXPR lineno "${lineno} + 1")
      string(REGEX REPLACE "#.*" "" line "${line}")
      string(REGEX MATCHALL "orv_[a-z]+" targets "${line}")
      foreach(target IN LISTS targets)
        string(REGEX REPLACE "^orv_" "" used "${target}")
        if(used IN_LIST orv_folders AND NOT used IN_LIST allowed)
          list(APPEND faults
               "${cmakelists}:${lineno}: ${target}: ${folder}/ may use only ${may}")
        endif()
      endforeach()
    endforeach()
  endif()
endforeach()

if(nfiles EQUAL 0)
  message(FATAL_ERROR "layering: no source of the library's folders under ${root}")
endif()
if(faults)
  list(LENGTH faults nfaults)
  string(REPLACE ";" "\n" report "${faults}")
  string(REPLACE "${SEMI}" ";" report "${report}")
  string(REPLACE "${OPEN}" "[" report "${report}")
  string(REPLACE "${CLOSE}" "]" report "${report}")
  message("${report}")
  message(FATAL_ERROR "layering: ${nfaults} include(s) or link(s) the layering does not allow")
endif()
message("layering: ${nincludes} includes of the library's folders in ${nfiles} files, all allowed")
