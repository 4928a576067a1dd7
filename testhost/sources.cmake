# The simulated host's sources, for testhost/CMakeLists.txt.
set(VELKO_TESTHOST_DIR ${CMAKE_CURRENT_LIST_DIR})
set(VELKO_TESTHOST_SOURCES
  ${VELKO_TESTHOST_DIR}/sim_host.cpp
  ${VELKO_TESTHOST_DIR}/sim_call_log.cpp
  ${VELKO_TESTHOST_DIR}/sim_heap.cpp
  ${VELKO_TESTHOST_DIR}/sim_registry.cpp
  ${VELKO_TESTHOST_DIR}/sim_forms.cpp
  ${VELKO_TESTHOST_DIR}/sim_identities.cpp
  ${VELKO_TESTHOST_DIR}/sim_cells.cpp
  ${VELKO_TESTHOST_DIR}/sim_dispatch.cpp
  ${VELKO_TESTHOST_DIR}/sim_enchantments.cpp
  ${VELKO_TESTHOST_DIR}/sim_digest.cpp
  ${VELKO_TESTHOST_DIR}/sim_routines.cpp
  ${VELKO_TESTHOST_DIR}/thiscall_call.cpp
  ${VELKO_TESTHOST_DIR}/plugin_common.cpp)
set(VELKO_TESTHOST_LINUX_SOURCES
  ${VELKO_TESTHOST_DIR}/install_linux.cpp
  ${VELKO_TESTHOST_DIR}/plugin_linux.cpp)
set(VELKO_TESTHOST_WINDOWS_SOURCES
  ${VELKO_TESTHOST_DIR}/install_windows.cpp
  ${VELKO_TESTHOST_DIR}/plugin_windows.cpp
  ${VELKO_TESTHOST_DIR}/hostmem.S)
