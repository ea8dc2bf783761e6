# Packages made by CPack from the install rules (scripts/package.sh runs it):
# on Linux the Debian packages of the three components, for Windows the SDK
# zip. The board bundle is a target of the board build, below.
set(CPACK_PACKAGE_NAME vz5-station)
set(CPACK_PACKAGE_VENDOR "VZ5 Station Software")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${VZ5_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/dist)
set(CPACK_STRIP_FILES ON)
set(CPACK_THREADS 0)

if(WIN32)
  if(VZ5_WIN_ARCH STREQUAL "i686")
    set(win win32)
  else()
    set(win win64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dorlix-sdk-${PROJECT_VERSION}-${win})
elseif(NOT CMAKE_CROSSCOMPILING)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL runtime dev tools)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SOURCE vz5-station)
  # Dependencies from what the binaries link; the tools' own library is
  # found in the build and named through the component dependency below.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_LIBRARY_OUTPUT_DIRECTORY})
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
  set(CPACK_COMPONENT_DEV_DEPENDS runtime)
  set(CPACK_COMPONENT_TOOLS_DEPENDS runtime)

  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${VZ5_PACKAGE_RUNTIME})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  # A shlibs file for the packages built against the library, and the
  # loader's cache renewed through dpkg's trigger.
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
  # A symbols file too: every export of the list, present since this version.
  file(STRINGS ${CMAKE_SOURCE_DIR}/include/dorlix-exports.txt exports)
  set(symbols "libdorlix.so.${PROJECT_VERSION_MAJOR} ${VZ5_PACKAGE_RUNTIME} #MINVER#\n")
  string(APPEND symbols "* Build-Depends-Package: ${VZ5_PACKAGE_DEV}\n")
  foreach(name IN LISTS exports)
    string(APPEND symbols " ${name}@Base ${PROJECT_VERSION}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/packaging/symbols "${symbols}")
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/packaging/triggers
      ${CMAKE_BINARY_DIR}/packaging/symbols)
  set(CPACK_DEBIAN_RUNTIME_DESCRIPTION "station library of the VZ5 inspection stations
Dorlix is the library that every application program of a VZ5 inspection
line loads: the station's environment record, identifier tables, the
standard packet, and services such as the log, the UDP data channel,
serial ports, text codecs and ZIP archives.")

  set(CPACK_DEBIAN_DEV_PACKAGE_NAME ${VZ5_PACKAGE_DEV})
  set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEV_DESCRIPTION "station library of the VZ5 inspection stations - development files
Everything a station program is built with against Dorlix: the header
dorlix.h, the link name, the pkg-config file dorlix.pc, the CMake package
 (find_package(Dorlix) gives Dorlix::dorlix) and the library's documentation.")

  set(CPACK_DEBIAN_TOOLS_PACKAGE_NAME ${VZ5_PACKAGE_TOOLS})
  set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_TOOLS_DESCRIPTION "programs of the VZ5 inspection stations
The programs of a VZ5 inspection line for a Linux host:
 - Corlan, the controller of a station's control cabinet, here on the
   simulated rack;
 - Corwatch, the board monitor that reboots the board or stops the station
   programs on request;
 - corlan-host, the technicians' host tool: commands to controllers and
   their cards' reports live in the terminal or a browser;
 - corlan-check, the checker of PLC programs before they run;
 - dorlix, the technicians' tool of the station library.
With their manual pages, the Wireshark dissectors of the controller protocol
and the library's data channel, the pages of the controller, its cards and
the board, and example run directories.")
endif()

include(CPack)

# The board bundle, from the board build: cmake --build build-arm --target board_bundle.
if(VZ5_BOARD_PROGRAMS AND CMAKE_CROSSCOMPILING AND CMAKE_SYSTEM_PROCESSOR MATCHES "^arm"
   AND TARGET Corlan AND TARGET Corwatch AND TARGET corlan-check)
  set(bundle ${CPACK_PACKAGE_DIRECTORY}/vz5-board-${PROJECT_VERSION}-armhf.tar.gz)
  add_custom_target(board_bundle
    COMMAND bash ${CMAKE_SOURCE_DIR}/packaging/board/bundle.sh ${PROJECT_VERSION} $<TARGET_FILE:Corlan>
            $<TARGET_FILE:Corwatch> ${CMAKE_STRIP} ${bundle} $<TARGET_FILE:corlan-check>
    COMMENT "Board bundle")
  add_dependencies(board_bundle Corlan Corwatch corlan-check)
endif()
