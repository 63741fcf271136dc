# Checks that every #include between the folders of src/ (and from
# generated/) goes in an allowed direction. Run by ctest (label "layout"):
#
#   cmake -DROOT=<source tree> -P cmake/check_layers.cmake
#
# Prints one line per forbidden include and fails when there is any. tests/,
# tools/ and bench/ may include anything and are not read.

# Each layer and the layers its files may include besides their own. A
# folder of src/ is a layer; src/runtime/abi (the plain-C contract that
# translated code, generated/ and overlays compile against) is a layer of
# its own below the rest of the runtime, and generated/ is one too.
set(kLayerRules
  "common:"
  "platform:       common"
  "armv4t:         common"
  "machine:        armv4t common platform"
  "runtime/abi:"
  "runtime:        runtime/abi machine armv4t common platform"
  "translator:     runtime runtime/abi machine armv4t common platform"
  "debug:          runtime runtime/abi machine armv4t common platform"
  "host:           common platform"
  "session:        translator debug host launcher_ui launcher runtime runtime/abi machine armv4t common platform"
  "launcher:       common platform"
  "launcher_ui:    launcher common platform"
  "generated:      runtime/abi"
)

cmake_minimum_required(VERSION 3.25)

if(NOT ROOT)
  message(FATAL_ERROR "check_layers: pass -DROOT=<source tree>")
endif()
get_filename_component(ROOT "${ROOT}" ABSOLUTE)

set(layers "")
foreach(rule IN LISTS kLayerRules)
  string(REGEX MATCH "^([a-z0-9_/]+):(.*)$" _ "${rule}")
  set(name "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" allowed)
  string(REGEX REPLACE "[ ]+" ";" allowed "${allowed}")
  list(APPEND layers ${name})
  set(allowed_${name} ${allowed})
endforeach()

# The layer of a path relative to ROOT ("src/machine/bus/x.h" -> machine),
# or "" for a path outside src/ and generated/.
function(layer_of_file rel out)
  if(rel MATCHES "^src/runtime/abi/")
    set(${out} "runtime/abi" PARENT_SCOPE)
  elseif(rel MATCHES "^src/([^/]+)/")
    set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  elseif(rel MATCHES "^src/[^/]+$")
    set(${out} "src" PARENT_SCOPE)
  elseif(rel MATCHES "^generated/")
    set(${out} "generated" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

file(GLOB_RECURSE files RELATIVE "${ROOT}"
  "${ROOT}/src/*.h" "${ROOT}/src/*.hpp" "${ROOT}/src/*.c" "${ROOT}/src/*.cc" "${ROOT}/src/*.cpp" "${ROOT}/src/*.inc"
  "${ROOT}/generated/*.h" "${ROOT}/generated/*.c")
list(SORT files)

set(problems 0)
set(checked 0)  # includes of the project's own headers
foreach(rel IN LISTS files)
  layer_of_file("${rel}" own)
  if(NOT own IN_LIST layers)
    if(own STREQUAL "src")
      message("${rel}: a file directly in src/ belongs to no layer")
    else()
      message("${rel}: src/${own} is not in the layer table of cmake/check_layers.cmake")
    endif()
    math(EXPR problems "${problems} + 1")
    continue()
  endif()
  get_filename_component(dir "${ROOT}/${rel}" DIRECTORY)
  file(STRINGS "${ROOT}/${rel}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
      continue()
    endif()
    set(quote "${CMAKE_MATCH_1}")
    set(path "${CMAKE_MATCH_2}")
    # Quoted includes are looked up beside the including file first, as the
    # compiler does; otherwise the first folder names the layer, and an
    # include that names none (a system or library header) is not ours.
    set(target "")
    if(quote STREQUAL "\"" AND EXISTS "${dir}/${path}")
      cmake_path(SET resolved NORMALIZE "${dir}/${path}")
      cmake_path(IS_PREFIX ROOT "${resolved}" inside)
      if(inside)
        file(RELATIVE_PATH resolved_rel "${ROOT}" "${resolved}")
        layer_of_file("${resolved_rel}" target)
      endif()
    elseif(path MATCHES "^runtime/abi/")
      set(target "runtime/abi")
    elseif(path MATCHES "^([^/]+)/")
      set(first "${CMAKE_MATCH_1}")
      if(first IN_LIST layers OR IS_DIRECTORY "${ROOT}/src/${first}")
        set(target "${first}")
      endif()
    endif()
    if(target STREQUAL "")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    if(target STREQUAL own OR target IN_LIST allowed_${own})
      continue()
    endif()
    string(REPLACE ";" ", " may "${allowed_${own}}")
    if(may STREQUAL "")
      set(may "nothing outside itself")
    endif()
    string(STRIP "${line}" shown)
    message("${rel}: ${shown}: ${own} may not include ${target} (${own} may include ${may})")
    math(EXPR problems "${problems} + 1")
  endforeach()
endforeach()

list(LENGTH files file_count)
if(problems GREATER 0)
  message(FATAL_ERROR "check_layers: ${problems} problem(s) with the layer rules")
endif()
message("check_layers: ${file_count} files, ${checked} includes of the project's headers, all in allowed directions")
