# The factory presets, source/plugin/presets.json, become the header plugin/FactoryPresets.h in
# the build folder (BRV720_GENERATED_DIR, set up with the parameter table) each time the table or
# its generator changes. The LV2 bundle's presets are written from the same table.

set(BRV720_FACTORY_PRESETS "${CMAKE_SOURCE_DIR}/source/plugin/presets.json")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  "${BRV720_FACTORY_PRESETS}" "${CMAKE_SOURCE_DIR}/cmake/generate_factory_presets.py")
execute_process(
  COMMAND "${Python3_EXECUTABLE}" "${CMAKE_SOURCE_DIR}/cmake/generate_factory_presets.py"
          "${BRV720_FACTORY_PRESETS}" "${BRV720_GENERATED_DIR}/plugin/FactoryPresets.h"
  RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "cannot generate plugin/FactoryPresets.h from ${BRV720_FACTORY_PRESETS}")
endif()
