# The plugin's version, written once: the main project's version, and the
# generated plugin_version.h (identity and version resource) of every build
# that compiles the plugin, the fuzz build included.
set(VELKO_VERSION 1)
set(VELKO_VERSION_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/plugin_version.h.in)

# Generates plugin_version.h into the build tree and puts it on the include
# path of every target of the calling directory and below.
macro(velko_version_header)
  configure_file(${VELKO_VERSION_TEMPLATE} ${CMAKE_BINARY_DIR}/generated/plugin_version.h @ONLY)
  include_directories(${CMAKE_BINARY_DIR}/generated)
endmacro()
