# Installation. By default for the current user, without root: the plug-ins into the user's own
# plug-in folders (~/.vst3, ~/.lv2, where hosts look first), the standalone application (as
# "brv720") and brv720-render into ~/.local/bin, and a desktop entry and an icon under
# ~/.local/share so the application appears in the desktop's menu. Any other prefix (for example
# `cmake --install build --prefix /usr`, or the package `cpack -G DEB` makes) is a system-wide
# install: the plug-ins go to <prefix>/lib/vst3 and <prefix>/lib/lv2. Both choices are made when
# installing, not when configuring: whoever configured the build, the user who installs without
# a prefix gets the files in their own home.

# The default prefix stands for the installing user's ~/.local; the first install step reads it
# as such, before any file is put in place.
# A build configured before kept the configuring user's own ~/.local, which means the same. A
# string, not a path: the cache would expand a path's ~ to the configuring user's home.
set(brv720_user_prefix "~/.local")
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT OR CMAKE_INSTALL_PREFIX STREQUAL "$ENV{HOME}/.local")
  set(CMAKE_INSTALL_PREFIX "${brv720_user_prefix}" CACHE STRING "Install prefix (~/.local: the installing user's)" FORCE)
endif()
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL \"${brv720_user_prefix}\" OR CMAKE_INSTALL_PREFIX STREQUAL \"\$ENV{HOME}/.local\")
    set(CMAKE_INSTALL_PREFIX \"\$ENV{HOME}/.local\")
    set(brv720_user_install TRUE)
  endif()
")

install(PROGRAMS "$<TARGET_FILE:Brv720_Standalone>" DESTINATION bin RENAME brv720)
install(TARGETS brv720-render RUNTIME DESTINATION bin)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/kav-brv720.desktop" DESTINATION share/applications)
install(FILES "${CMAKE_SOURCE_DIR}/packaging/kav-brv720.svg" DESTINATION share/icons/hicolor/scalable/apps)

get_target_property(brv720_vst3_bundle Brv720_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property(brv720_lv2_bundle Brv720_LV2 JUCE_PLUGIN_ARTEFACT_FILE)
install(CODE "
  if(brv720_user_install)
    set(brv720_vst3_dir \"\$ENV{HOME}/.vst3\")
    set(brv720_lv2_dir \"\$ENV{HOME}/.lv2\")
  else()
    set(brv720_vst3_dir \"\${CMAKE_INSTALL_PREFIX}/lib/vst3\")
    set(brv720_lv2_dir \"\${CMAKE_INSTALL_PREFIX}/lib/lv2\")
  endif()
  file(INSTALL DESTINATION \"\${brv720_vst3_dir}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS FILES \"${brv720_vst3_bundle}\")
  file(INSTALL DESTINATION \"\${brv720_lv2_dir}\" TYPE DIRECTORY USE_SOURCE_PERMISSIONS FILES \"${brv720_lv2_bundle}\")
")

set(CPACK_PACKAGE_NAME kav-brv720)
set(CPACK_PACKAGE_VENDOR "KAV Audio")
set(CPACK_PACKAGE_CONTACT "KAV Audio")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "KAV BRV 720 stereo channel strip: standalone, VST3 and LV2")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded by the framework when it runs, so not found among the linked libraries: the web view,
# its toolkit and the JACK client library.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libwebkit2gtk-4.1-0, libgtk-3-0, libjack-jackd2-0 | libjack-0.125")
include(CPack)
