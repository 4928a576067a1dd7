# Compiles scripts with velko-pex in a CMake project, a
# cross-compiling one included. velko-pex runs on the build machine, so a
# cross build builds it as a project of its own with the build machine's
# compiler (a program for the target would need an emulator at every build).
#
#   include(papyrus/VelkoPex.cmake)
#   velko_pex_compile(<source .psc> <output .pex>)
#
# The .pex records SOURCE_DATE_EPOCH as it was when the build was configured
# (else velko-pex's fixed time), and is made again when that changes.
include_guard(GLOBAL)

set(VELKO_PEX_DIR ${CMAKE_CURRENT_LIST_DIR})
if(CMAKE_CROSSCOMPILING)
  include(ExternalProject)
  set(VELKO_PEX_COMPILER ${CMAKE_BINARY_DIR}/papyrus-host/velko-pex)
  ExternalProject_Add(velko_pex_host
    SOURCE_DIR ${VELKO_PEX_DIR}
    BINARY_DIR ${CMAKE_BINARY_DIR}/papyrus-host
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=g++
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${VELKO_PEX_COMPILER})
  set(VELKO_PEX_DEPENDS velko_pex_host ${VELKO_PEX_COMPILER})
  # A Windows build also makes velko-pex.exe, for authors on Windows; the
  # build itself runs the build machine's.
  if(WIN32)
    add_subdirectory(${VELKO_PEX_DIR} ${CMAKE_BINARY_DIR}/papyrus)
  endif()
else()
  add_subdirectory(${VELKO_PEX_DIR} ${CMAKE_BINARY_DIR}/papyrus)
  set(VELKO_PEX_COMPILER $<TARGET_FILE:velko-pex>)
  set(VELKO_PEX_DEPENDS velko-pex)
endif()

set(VELKO_PEX_EPOCH_FILE ${CMAKE_BINARY_DIR}/source-date-epoch.txt)
file(CONFIGURE OUTPUT ${VELKO_PEX_EPOCH_FILE} CONTENT "$ENV{SOURCE_DATE_EPOCH}\n")
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VELKO_PEX_ENV SOURCE_DATE_EPOCH=$ENV{SOURCE_DATE_EPOCH})
else()
  set(VELKO_PEX_ENV --unset=SOURCE_DATE_EPOCH)
endif()

function(velko_pex_compile source output)
  get_filename_component(name ${output} NAME)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E env ${VELKO_PEX_ENV} ${VELKO_PEX_COMPILER} ${source} -o ${output}
    DEPENDS ${source} ${VELKO_PEX_DEPENDS} ${VELKO_PEX_EPOCH_FILE}
    COMMENT "Compiling the script ${name}")
endfunction()
