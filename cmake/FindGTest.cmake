# GoogleTest for this project's test programs, built from Debian's
# googletest sources (package googletest, /usr/src/googletest) with the
# build's own compiler and flags: the installed libraries are the machine's
# 64-bit ones, of no use to the 32-bit Linux and the MinGW builds.
# Provides GTest::gtest and GTest::gtest_main.
find_path(GTEST_SOURCE_DIR NAMES googletest/include/gtest/gtest.h
  PATHS /usr/src/googletest NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(GTest REQUIRED_VARS GTEST_SOURCE_DIR)

if(GTest_FOUND AND NOT TARGET GTest::gtest_main)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(${GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
endif()
