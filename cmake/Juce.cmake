# Finds the JUCE 9 sources that scripts/setup unpacked into the user's cache and makes the
# framework's modules and CMake functions available. The packaged JUCEConfig.cmake is not used:
# it hard-codes /usr and imports helper binaries built for a newer C library.

set(BRV720_CACHE "$ENV{HOME}/.cache/brv720" CACHE PATH "Where scripts/setup keeps JUCE and juceaide")
if(DEFINED ENV{BRV720_CACHE})
  set(BRV720_CACHE "$ENV{BRV720_CACHE}" CACHE PATH "" FORCE)
endif()
set(JUCE_ROOT "${BRV720_CACHE}/juce")

if(NOT EXISTS "${JUCE_ROOT}/modules/juce_core/system/juce_StandardHeader.h")
  message(FATAL_ERROR "JUCE was not found in ${JUCE_ROOT}: run ./scripts/setup first")
endif()

file(STRINGS "${JUCE_ROOT}/modules/juce_core/system/juce_StandardHeader.h" juce_major_line
     REGEX "^#define JUCE_MAJOR_VERSION[ \t]+[0-9]+")
string(REGEX REPLACE ".*JUCE_MAJOR_VERSION[ \t]+([0-9]+).*" "\\1" juce_major "${juce_major_line}")
if(NOT juce_major EQUAL 9)
  message(FATAL_ERROR "JUCE 9 is required, but ${JUCE_ROOT} holds JUCE ${juce_major}")
endif()

set(juceaide_binary "${BRV720_CACHE}/juceaide/juceaide")
if(NOT EXISTS "${juceaide_binary}")
  message(FATAL_ERROR "juceaide was not found at ${juceaide_binary}: run ./scripts/setup first")
endif()
add_executable(juce::juceaide IMPORTED GLOBAL)
set_target_properties(juce::juceaide PROPERTIES IMPORTED_LOCATION "${juceaide_binary}")

set(JUCE_MODULES_DIR "${JUCE_ROOT}/modules" CACHE INTERNAL "")
include("${JUCE_ROOT}/cmake/JUCEModuleSupport.cmake")
include("${JUCE_ROOT}/cmake/JUCEUtils.cmake")

foreach(m juce_core juce_events juce_data_structures juce_graphics juce_gui_basics juce_gui_extra
          juce_audio_basics juce_audio_devices juce_audio_formats juce_audio_processors_headless
          juce_audio_processors juce_audio_utils juce_audio_plugin_client juce_dsp)
  juce_add_module("${JUCE_MODULES_DIR}/${m}" ALIAS_NAMESPACE juce)
endforeach()
