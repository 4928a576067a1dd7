# velko-host running compiled scripts: scenarios of tests/vm/scenarios/, run
# in the folder their assembled .pex files are written to (tests/vm).
if(NOT TARGET vm_scenario_scripts)
  return()
endif()
set(vm_scenarios ${CMAKE_SOURCE_DIR}/tests/vm/scenarios)
function(velko_script_check name)
  cmake_parse_arguments(PARSE_ARGV 1 check "" "EXIT;STDOUT_HAS;STDERR_HAS" "ARGS")
  add_test(NAME velko-host.script.${name}
    COMMAND ${CMAKE_COMMAND}
      "-DEXPECT_EXIT=${check_EXIT}" "-DEXPECT_STDOUT=" "-DEXPECT_STDOUT_HAS=${check_STDOUT_HAS}"
      "-DEXPECT_STDERR_HAS=${check_STDERR_HAS}" "-DSTDOUT_TOO=ON"
      -P ${CMAKE_CURRENT_SOURCE_DIR}/check_run.cmake --
      ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:velko-host> ${check_ARGS}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/testrun/vm-scenarios)
  velko_host_program_test(velko-host.script.${name})
endfunction()
velko_script_check(fire-and-ice EXIT 0 STDOUT_HAS "3 runs; expectations: 8 met, 0 missed"
  ARGS run ${vm_scenarios}/fire-and-ice.toml)
velko_script_check(json EXIT 0 STDOUT_HAS "\"script_expect_met\": true" ARGS run ${vm_scenarios}/fire-and-ice.toml --json)
velko_script_check(trace EXIT 0 STDOUT_HAS "FireAndIceQuest.MergeThem() line 63: iadd i i 1"
  ARGS run ${vm_scenarios}/fire-and-ice.toml --trace)
velko_script_check(mistakes EXIT 3 STDOUT_HAS "error: Cannot call GetName() on a None object, aborting function call
        [Mistakes <Quest1 (FF000800)>].Mistakes.CallsOnNone() - \"Mistakes.psc\" Line 11
    error: Array index 5 is out of range (0-1)"
  STDERR_HAS "mistakes.toml:16: expect_trace was not met" ARGS run ${vm_scenarios}/mistakes.toml)
velko_script_check(runaway EXIT 3 STDOUT_HAS "error: the instruction limit of 5000 was reached: the loop of Mistakes.Forever() from line 19 to line 20 did not end"
  ARGS run ${vm_scenarios}/mistakes.toml)
velko_script_check(bad-pex EXIT 2 STDERR_HAS "bad-pex.toml:2: " ARGS run ${vm_scenarios}/bad-pex.toml)
