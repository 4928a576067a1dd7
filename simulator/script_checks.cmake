# velko-host running compiled scripts: scenarios of tests/vm/scenarios/, run
# in the folder their .pex files are assembled into by the test
# vm-scenarios.assemble (tests/vm).
set(vm_scenarios ${CMAKE_SOURCE_DIR}/tests/vm/scenarios)
function(velko_script_check name)
  cmake_parse_arguments(PARSE_ARGV 1 check "LINUX_ONLY" "EXIT;STDOUT_HAS;STDERR_HAS" "ARGS")
  # Under wine every run starts wine: the checks that do not depend on the
  # DLL or the platform run in the Linux build alone.
  if(check_LINUX_ONLY AND WIN32)
    return()
  endif()
  add_test(NAME velko-host.script.${name}
    COMMAND ${CMAKE_COMMAND}
      "-DEXPECT_EXIT=${check_EXIT}" "-DEXPECT_STDOUT=" "-DEXPECT_STDOUT_HAS=${check_STDOUT_HAS}"
      "-DEXPECT_STDERR_HAS=${check_STDERR_HAS}" "-DSTDOUT_TOO=ON"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_run.cmake --
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:velko-host> ${check_ARGS}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testrun/vm-scenarios)
  set_tests_properties(velko-host.script.${name} PROPERTIES FIXTURES_REQUIRED vm-scenario-scripts)
  velko_host_program_test(velko-host.script.${name})
endfunction()
velko_script_check(fire-and-ice EXIT 0 STDOUT_HAS "3 runs; expectations: 9 met, 0 missed"
  ARGS run ${vm_scenarios}/fire-and-ice.toml)
# A plugin call's Float and form arguments and the fields it changed, as the
# run prints them.
velko_script_check(plugin-call EXIT 0 STDOUT_HAS "    MergeSpells(MergedSpell, [Firebolt, Frostbite], [2.0, 1.0], [1.5, 1.0], [1.0, 1.0], 2.0) = 1
        MergedSpell.type: 9 -> 0"
  ARGS run ${vm_scenarios}/fire-and-ice.toml)
velko_script_check(json LINUX_ONLY EXIT 0 STDOUT_HAS "\"script_expect_met\": true" ARGS run ${vm_scenarios}/fire-and-ice.toml --json)
velko_script_check(trace LINUX_ONLY EXIT 0 STDOUT_HAS "FireAndIceQuest.MergeThem() line 63: iadd i i 1"
  ARGS run ${vm_scenarios}/fire-and-ice.toml --trace)
velko_script_check(mistakes EXIT 3 STDOUT_HAS "error: Cannot call GetName() on a None object, aborting function call
        [Mistakes <Quest1 (FF000800)>].Mistakes.CallsOnNone() - \"Mistakes.psc\" Line 11
    error: Array index 5 is out of range (0-1)"
  STDERR_HAS "mistakes.toml:22: expect_trace was not met" ARGS run ${vm_scenarios}/mistakes.toml)
velko_script_check(runaway LINUX_ONLY EXIT 3 STDOUT_HAS "error: the instruction limit of 5000 was reached: the loop of Mistakes.Forever() from line 19 to line 20 did not end"
  ARGS run ${vm_scenarios}/mistakes.toml)
velko_script_check(natives EXIT 3 STDOUT_HAS "    trace: [Form <PlayerRef (00000014)>]
    error: Unbound native function \"GetFormFromFile\" called (Game.GetFormFromFile, returning None)
        [Mistakes <Quest1 (FF000800)>].Mistakes.Answers() - \"Mistakes.psc\" Line 28
  expect_trace: met" ARGS run ${vm_scenarios}/mistakes.toml)
velko_script_check(bad-pex LINUX_ONLY EXIT 2 STDERR_HAS "bad-pex.toml:2: " ARGS run ${vm_scenarios}/bad-pex.toml)

# velko-host check: one row per kind of finding, each a line its output must hold.
set(vm_check_rows
  "lists-calls|Checks.pex: Checks.Calls() line 13: SetLightInt(::Lamp_var, 2, 16744512)"
  "channel-out-of-range|argument 2 (Int aiChannel) is 11, outside 0 to 10 as SetLightInt documents"
  "unknown-function|VelkoToolsPluginScript has no function GetSpellRange"
  "argument-count|GetSpellType takes 1 argument, not 2"
  "wrong-form-type|argument 1 (Light akLight) is ::Bolt_var, a Spell, which does not convert to Light"
  "string-to-int|argument 2 (Int aiRadius) is text, a String, which does not convert to Int"
  "negative-index-through-a-temp|argument 2 (Int aiIndex) is -1, outside 0 and up as GetSpellNthMagicEffectCost documents"
  "int-to-float-and-none-are-fine|Checks.Calls() line 22: SetWeatherInt(None, 12, 300)")
foreach(row IN LISTS vm_check_rows)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 fragment)
  velko_script_check(check.${name} LINUX_ONLY EXIT 1 STDOUT_HAS "${fragment}" ARGS check Checks.pex)
endforeach()
velko_script_check(check.clean LINUX_ONLY EXIT 0 STDOUT_HAS "6 calls into VelkoToolsPluginScript in 1 file, 0 problems"
  ARGS check FireAndIceQuest.pex)
velko_script_check(check.malformed LINUX_ONLY EXIT 2 STDERR_HAS "bad-pex.toml: offset 0x0: not a compiled script"
  ARGS check ${vm_scenarios}/bad-pex.toml)
velko_script_check(check.summary EXIT 1 STDOUT_HAS "9 calls into VelkoToolsPluginScript in 1 file, 6 problems" ARGS check Checks.pex)

# examples/05-script.toml runs the compiled examples/05-script/FireAndIceQuest.psc
# (the examples' loop and run-folder run it through velko-host like every
# example): the build compiles it with velko-pex into the folders they run in.
set(example05_source ${CMAKE_SOURCE_DIR}/examples/05-script/FireAndIceQuest.psc)
file(GLOB example05_imports CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/05-script/imports/*.psc)
set(example05_pex)
foreach(run example.05-script run-folder)
  file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/testrun/velko-host/${run})
  list(APPEND example05_pex ${CMAKE_BINARY_DIR}/testrun/velko-host/${run}/FireAndIceQuest.pex)
endforeach()
list(GET example05_pex 0 example05_first)
list(GET example05_pex 1 example05_second)
add_custom_command(OUTPUT ${example05_pex}
  COMMAND ${CMAKE_COMMAND} -E env ${VELKO_PEX_ENV} ${VELKO_PEX_COMPILER} ${example05_source}
    -i "${CMAKE_SOURCE_DIR}/examples/05-script/imports\;${CMAKE_SOURCE_DIR}/scripts" -j 1 -o ${example05_first}
  COMMAND ${CMAKE_COMMAND} -E copy ${example05_first} ${example05_second}
  DEPENDS ${example05_source} ${example05_imports} ${CMAKE_SOURCE_DIR}/scripts/VelkoToolsPluginScript.psc
    ${VELKO_PEX_DEPENDS}
  COMMENT "Compiling the example script FireAndIceQuest.pex")
add_custom_target(example05_script ALL DEPENDS ${example05_pex})
