# What `cmake --install` puts where (CMAKE_INSTALL_PREFIX, DESTDIR), in three
# components, one per Debian package: the runtime library, what station
# programs are built with (header, link name, pkg-config file, CMake package)
# and the programs with their documentation.

# Debian's multiarch library folder, also under /usr/local: the loader, the
# pkg-config of the distribution and CMake look there by default.
if(CMAKE_LIBRARY_ARCHITECTURE AND NOT WIN32 AND NOT DEFINED CMAKE_INSTALL_LIBDIR)
  set(CMAKE_INSTALL_LIBDIR lib/${CMAKE_LIBRARY_ARCHITECTURE} CACHE PATH "Object code libraries (LIBDIR)")
endif()
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/ManPages.cmake)

# The install rules strip through CMAKE_STRIP (CPack's packages): for the
# Debian packages without the compiler's .comment and .note sections.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING AND CMAKE_STRIP)
  set(VZ5_STRIP ${CMAKE_STRIP})
  configure_file(${CMAKE_CURRENT_LIST_DIR}/../packaging/strip.in ${CMAKE_BINARY_DIR}/packaging/strip @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                 WORLD_EXECUTE)
  set(CMAKE_STRIP ${CMAKE_BINARY_DIR}/packaging/strip)
endif()

# The Debian package of each component; the runtime package carries the
# SONAME's number in its name, as Debian names library packages.
set(VZ5_PACKAGE_RUNTIME libdorlix${PROJECT_VERSION_MAJOR})
set(VZ5_PACKAGE_DEV libdorlix-dev)
set(VZ5_PACKAGE_TOOLS vz5-station-tools)
set(VZ5_PACKAGE_MAINTAINER "VZ5 Station Software <packages@vz5-station.example>" CACHE STRING
    "Maintainer field of the Debian packages and their change log")
# Documentation of each package in its own folder; the Windows SDK has one.
if(WIN32)
  set(VZ5_DOC_DEV doc)
else()
  set(VZ5_DOC_RUNTIME ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VZ5_PACKAGE_RUNTIME})
  set(VZ5_DOC_DEV ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VZ5_PACKAGE_DEV})
  set(VZ5_DOC_TOOLS ${CMAKE_INSTALL_DATAROOTDIR}/doc/${VZ5_PACKAGE_TOOLS})
endif()

# vz5_install_program(<target>): the program goes into bin/ and the tools package.
function(vz5_install_program target)
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
endfunction()

# What belongs to no single folder: the pkg-config file and the CMake package
# of the library, the documentation, the examples, and each Debian package's
# copyright and change log. Called once, after every folder.
function(vz5_install_shared)
  set(packaging ${CMAKE_SOURCE_DIR}/packaging)
  vz5_man_pages()
  if(TARGET dorlix)
    # The library's overview, its pages and the SDK guide go with the header.
    file(GLOB library_docs ${CMAKE_SOURCE_DIR}/docs/dorlix.md ${CMAKE_SOURCE_DIR}/docs/dorlix-*.md
         ${CMAKE_SOURCE_DIR}/docs/sdk.md)
    # The tool's page goes with the tool: into the tools package, or the SDK's one folder.
    if(NOT WIN32)
      list(FILTER library_docs EXCLUDE REGEX "/dorlix-tool\\.md$")
    endif()
    install(FILES ${library_docs} DESTINATION ${VZ5_DOC_DEV} COMPONENT dev)
  endif()
  if(WIN32)
    return()
  endif()

  if(TARGET dorlix)
    # dorlix.pc finds its prefix from its own place, so that an unpacked copy
    # anywhere works as well as the installed one.
    file(RELATIVE_PATH pc_to_prefix /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
    configure_file(${CMAKE_SOURCE_DIR}/cmake/dorlix.pc.in ${CMAKE_BINARY_DIR}/packaging/dorlix.pc @ONLY)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/dorlix.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
            COMPONENT dev)

    include(CMakePackageConfigHelpers)
    set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Dorlix)
    install(EXPORT DorlixTargets NAMESPACE Dorlix:: DESTINATION ${cmake_dir} COMPONENT dev)
    configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/DorlixConfig.cmake.in
      ${CMAKE_BINARY_DIR}/packaging/DorlixConfig.cmake INSTALL_DESTINATION ${cmake_dir})
    write_basic_package_version_file(${CMAKE_BINARY_DIR}/packaging/DorlixConfigVersion.cmake
      VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
    install(FILES ${CMAKE_BINARY_DIR}/packaging/DorlixConfig.cmake
            ${CMAKE_BINARY_DIR}/packaging/DorlixConfigVersion.cmake DESTINATION ${cmake_dir} COMPONENT dev)
  endif()

  set(components)
  if(TARGET dorlix)
    list(APPEND components runtime dev)
  endif()
  if(VZ5_BOARD_PROGRAMS OR TARGET dorlix_tool)
    list(APPEND components tools)
    file(GLOB program_docs ${CMAKE_SOURCE_DIR}/docs/*.md ${CMAKE_SOURCE_DIR}/docs/*.png)
    # Not the library's pages, nor those of the repository (building, packaging, fuzzing).
    list(FILTER program_docs EXCLUDE REGEX "/(dorlix|dorlix-[^/]*|fuzzing|install|sdk)\\.md$")
    list(APPEND program_docs ${CMAKE_SOURCE_DIR}/docs/dorlix-tool.md)
    install(FILES ${program_docs} DESTINATION ${VZ5_DOC_TOOLS} COMPONENT tools)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/examples/ DESTINATION ${VZ5_DOC_TOOLS}/examples COMPONENT tools
            FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  endif()

  # Debian wants a copyright file and a change log (gzip -9n) beside each
  # package's documentation.
  find_program(VZ5_GZIP gzip REQUIRED)
  configure_file(${packaging}/changelog.in ${CMAKE_BINARY_DIR}/packaging/changelog @ONLY)
  execute_process(COMMAND ${VZ5_GZIP} -9nc ${CMAKE_BINARY_DIR}/packaging/changelog
                  OUTPUT_FILE ${CMAKE_BINARY_DIR}/packaging/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
  # Lintian overrides, each with its reason, where a package has any.
  foreach(component IN LISTS components)
    string(TOUPPER ${component} c)
    install(FILES ${packaging}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
            DESTINATION ${VZ5_DOC_${c}} COMPONENT ${component})
    if(EXISTS ${packaging}/lintian/${component})
      configure_file(${packaging}/lintian/${component} ${CMAKE_BINARY_DIR}/packaging/lintian/${VZ5_PACKAGE_${c}} @ONLY)
      install(FILES ${CMAKE_BINARY_DIR}/packaging/lintian/${VZ5_PACKAGE_${c}}
              DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides COMPONENT ${component})
    endif()
  endforeach()
endfunction()
