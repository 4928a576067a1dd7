# Programs that play the game around the plugin (the test programs and
# velko-host), and their runs. Included by the main project.

# Links the program with the simulated host. On Windows it plays the game
# executable: linked low, so that its host section spans the game's fixed
# addresses, without the MinGW runtime DLLs, and placed beside the real DLL it
# loads.
function(velko_host_program target)
  target_link_libraries(${target} PRIVATE velko_testhost)
  target_compile_options(${target} PRIVATE ${VELKO_TEST_WARNINGS})
  if(WIN32)
    target_link_options(${target} PRIVATE -static -Wl,--image-base,0x00010000 -Wl,--disable-dynamicbase)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
    add_dependencies(${target} VelkoToolsPluginScript)
  endif()
endfunction()

# A test that runs a host program: under wine on Windows, which finds the DLL
# beside the program and keeps quiet.
function(velko_host_program_test test)
  if(WIN32)
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT "WINEDEBUG=-all" "WINEDLLPATH=${CMAKE_BINARY_DIR}")
  endif()
endfunction()
