# The parameter table, source/engine/parameters.json, becomes the header engine/Parameters.h in
# the build folder (under BRV720_GENERATED_DIR) each time the table or its generator changes.

set(BRV720_PARAMETER_TABLE "${CMAKE_SOURCE_DIR}/source/engine/parameters.json")
set(BRV720_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${BRV720_PARAMETER_TABLE}" "${CMAKE_SOURCE_DIR}/cmake/generate_parameters.py")
file(MAKE_DIRECTORY "${BRV720_GENERATED_DIR}/engine")
execute_process(
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/generate_parameters.py"
          "${BRV720_PARAMETER_TABLE}" "${BRV720_GENERATED_DIR}/engine/Parameters.h"
  RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "cannot generate engine/Parameters.h from ${BRV720_PARAMETER_TABLE}")
endif()
