# Builds the panel page (web/) into the nine files the plug-in embeds, and turns them into the
# binary-data library brv720_web_assets (BinaryData::index_html and so on).

find_program(NODE_EXECUTABLE node REQUIRED)
set(BRV720_WEB_DIR "${CMAKE_SOURCE_DIR}/web")
set(BRV720_WEB_OUT "${CMAKE_BINARY_DIR}/web")

if(NOT EXISTS "${BRV720_WEB_DIR}/node_modules/three/package.json")
  message(FATAL_ERROR "The page's npm packages are missing: run ./scripts/setup first")
endif()

# The page build names its files; the asset server (WebAssets.cpp) gets the same list as
# BRV720_WEB_FILES, the paths separated by commas.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${BRV720_WEB_DIR}/build.mjs")
execute_process(
  COMMAND "${NODE_EXECUTABLE}" "${BRV720_WEB_DIR}/build.mjs" --list
  OUTPUT_VARIABLE brv720_web_list
  OUTPUT_STRIP_TRAILING_WHITESPACE
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0 OR brv720_web_list STREQUAL "")
  message(FATAL_ERROR "The page build did not list its files")
endif()
string(REPLACE "\n" ";" brv720_web_files "${brv720_web_list}")
string(REPLACE "\n" "," BRV720_WEB_FILES "${brv720_web_list}")
list(TRANSFORM brv720_web_files PREPEND "${BRV720_WEB_OUT}/" OUTPUT_VARIABLE brv720_web_outputs)

file(GLOB brv720_web_sources CONFIGURE_DEPENDS "${BRV720_WEB_DIR}/src/*.js")
add_custom_command(
  OUTPUT ${brv720_web_outputs}
  COMMAND "${CMAKE_COMMAND}" -E rm -rf "${BRV720_WEB_OUT}"
  COMMAND "${NODE_EXECUTABLE}" "${BRV720_WEB_DIR}/build.mjs" "${BRV720_WEB_OUT}"
  DEPENDS "${BRV720_WEB_DIR}/build.mjs" "${BRV720_WEB_DIR}/index.html" "${BRV720_WEB_DIR}/package-lock.json"
          "${BRV720_PARAMETER_TABLE}" "${BRV720_FACTORY_PRESETS}" ${brv720_web_sources}
  COMMENT "Building the panel page"
  VERBATIM)

juce_add_binary_data(brv720_web_assets
  NAMESPACE BinaryData
  HEADER_NAME BinaryData.h
  SOURCES ${brv720_web_outputs})
set_target_properties(brv720_web_assets PROPERTIES POSITION_INDEPENDENT_CODE ON)
