# Runs the layer check on a small tree whose includes all follow the rules
# (it must pass), then on copies of it with one include planted against the
# rules each (each must fail, naming the file and the rule).
#
#   cmake -DCHECK=<check_layers.cmake> -DWORK=<scratch folder> -P planted_includes.cmake

cmake_minimum_required(VERSION 3.25)
if(NOT CHECK OR NOT WORK)
  message(FATAL_ERROR "pass -DCHECK=<check_layers.cmake> -DWORK=<scratch folder>")
endif()

# file|include line|what the check must say
set(kPlanted
  "src/host/bad.cpp|#include \"machine/bus/gba_bus.h\"|host may not include machine"
  "src/host/bad.cpp|#include \"../machine/bus/gba_bus.h\"|host may not include machine"
  "src/platform/bad.cpp|#include \"runtime/core_state.h\"|platform may not include runtime"
  "src/launcher/bad.cpp|#include \"runtime/abi/arm_cpu_state.h\"|launcher may not include runtime/abi"
  "src/launcher/bad.cpp|#include \"runtime/core/dispatch_tables.h\"|launcher may not include runtime"
  "src/launcher_ui/bad.cpp|#include \"session/run_game.h\"|launcher_ui may not include session"
  "src/launcher/bad.cpp|#include \"launcher_ui/shell.h\"|launcher may not include launcher_ui"
  "src/machine/bad.cpp|#include \"runtime/core_state.h\"|machine may not include runtime"
  "src/armv4t/bad.cpp|#include <machine/bus/gba_bus.h>|armv4t may not include machine"
  "src/common/bad.cpp|  #  include \"platform/env.h\"|common may not include platform"
  "src/translator/bad.cpp|#include \"session/run_game.h\"|translator may not include session"
  "src/runtime/abi/bad.h|#include \"runtime/core_state.h\"|runtime/abi may not include runtime"
  "generated/bad.c|#include \"runtime/core_state.h\"|generated may not include runtime"
  "src/gadgets/bad.cpp||src/gadgets is not in the layer table"
  "src/stray.cpp||a file directly in src/ belongs to no layer"
)

# The clean tree: every layer includes what it may, tests/ and tools/
# include anything.
set(kClean
  "src/common/crc32.h|"
  "src/platform/env.h|#include \"common/crc32.h\""
  "src/armv4t/instr.h|#include <cstdint>"
  "src/machine/bus/gba_bus.h|#include \"armv4t/instr.h\"\n#include \"platform/env.h\""
  "src/machine/bus/gba_bus.cpp|#include \"gba_bus.h\"\n#include \"../bus/gba_bus.h\""
  "src/runtime/abi/arm_cpu_state.h|#include <stdint.h>"
  "src/runtime/abi/dispatch.h|#include \"runtime/abi/arm_cpu_state.h\""
  "src/runtime/core_state.h|#include \"machine/bus/gba_bus.h\"\n#include \"runtime/abi/dispatch.h\""
  "src/runtime/core/dispatch_tables.h|#include \"runtime/core_state.h\""
  "src/translator/planner.cpp|#include \"runtime/core_state.h\"\n#include \"armv4t/instr.h\""
  "src/debug/server.cpp|#include \"runtime/core_state.h\"\n#include \"common/crc32.h\""
  "src/host/window.cpp|#include <SDL.h>\n#include \"platform/env.h\""
  "src/launcher/model.h|#include \"platform/env.h\""
  "src/launcher_ui/shell.h|#include \"launcher/model.h\"\n#include <imgui.h>"
  "src/session/run_game.h|#include \"translator/planner.h\"\n#include \"debug/server.h\"\n#include \"host/window.h\"\n#include \"launcher/model.h\""
  "generated/dispatch_tables.c|#include \"runtime/abi/overlay_runtime_arm.h\"\n#include \"runtime/abi/dispatch.h\"\n#include \"routines.h\""
  "tests/host/window_test.cpp|#include \"machine/bus/gba_bus.h\"\n#include \"session/run_game.h\""
  "tools/run/main.cpp|#include \"runtime/core_state.h\""
)

function(write_tree root entries)
  foreach(entry IN LISTS entries)
    string(FIND "${entry}" "|" bar)
    string(SUBSTRING "${entry}" 0 ${bar} file)
    math(EXPR start "${bar} + 1")
    string(SUBSTRING "${entry}" ${start} -1 text)
    file(WRITE "${root}/${file}" "// layer check scratch file\n${text}\n")
  endforeach()
endfunction()

function(run_check root rc_out text_out)
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${root} -P ${CHECK}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  set(${rc_out} "${rc}" PARENT_SCOPE)
  set(${text_out} "${out}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${WORK}")
set(failures 0)

write_tree("${WORK}/clean" "${kClean}")
run_check("${WORK}/clean" rc out)
if(NOT rc EQUAL 0)
  message("the clean tree fails the check:\n${out}")
  math(EXPR failures "${failures} + 1")
endif()

set(n 0)
foreach(case IN LISTS kPlanted)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 line)
  list(GET parts 2 expected)
  math(EXPR n "${n} + 1")
  set(root "${WORK}/planted_${n}")
  write_tree("${root}" "${kClean}")
  file(WRITE "${root}/${file}" "// planted\n${line}\n")
  run_check("${root}" rc out)
  string(FIND "${out}" "${file}: " names_file)
  string(FIND "${out}" "${expected}" names_rule)
  string(FIND "${out}" "check_layers: 1 problem(s)" one_problem)
  if(rc EQUAL 0 OR names_file EQUAL -1 OR names_rule EQUAL -1 OR one_problem EQUAL -1)
    message("planted ${file} (${line}): expected a failure saying \"${expected}\", got (exit ${rc}):\n${out}")
    math(EXPR failures "${failures} + 1")
  elseif(n EQUAL 1)
    message("the check on a planted include (exit ${rc}):\n${out}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} of the layer check's cases went wrong")
endif()
message("the layer check passed the clean tree and caught all ${n} planted includes")
