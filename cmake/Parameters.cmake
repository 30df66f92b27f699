# The parameter table, source/plugin/parameters.json, becomes the header dsp/Parameters.h in
# the build folder (under BRV720_GENERATED_DIR) each time the table or its generator changes.

set(BRV720_PARAMETER_TABLE "${CMAKE_SOURCE_DIR}/source/plugin/parameters.json")
set(BRV720_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${BRV720_PARAMETER_TABLE}" "${CMAKE_SOURCE_DIR}/cmake/generate_parameters.py")
file(MAKE_DIRECTORY "${BRV720_GENERATED_DIR}/dsp" "${BRV720_GENERATED_DIR}/plugin")
execute_process(
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/generate_parameters.py"
          "${BRV720_PARAMETER_TABLE}" "${BRV720_GENERATED_DIR}/dsp/Parameters.h"
  RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "cannot generate dsp/Parameters.h from ${BRV720_PARAMETER_TABLE}")
endif()
