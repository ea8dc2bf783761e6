# Manual pages, made at build time from the Markdown pages of docs/ by pandoc
# (packaging/man/page.lua gives them the manual's shape) and installed by the
# Debian package of what they describe. Every page is listed here, once:
#   <page in docs/> <manual name> <section> <target it describes> <component>
# A row whose target this build does not make is left out; a page that is
# missing is said at configure time.
set(VZ5_MAN_PAGES
  "controller.md   Corlan       1 Corlan      tools"
  "corwatch.md     Corwatch     1 Corwatch    tools"
  "host-tool.md    corlan-host  1 corlan-host tools"
  "plc-check.md    corlan-check 1 corlan-check tools"
  "dorlix-tool.md  dorlix       1 dorlix_tool tools"
  "dorlix.md       dorlix       7 dorlix      dev")

# vz5_man_pages(): the pages of this build into man/ of the build folder,
# gzip -9n as Debian wants them, made by the target man_pages (part of all).
function(vz5_man_pages)
  if(WIN32 OR CMAKE_CROSSCOMPILING)
    return()
  endif()
  set(made)
  foreach(row IN LISTS VZ5_MAN_PAGES)
    string(REGEX REPLACE " +" ";" row "${row}")
    list(GET row 0 page)
    list(GET row 1 name)
    list(GET row 2 section)
    list(GET row 3 target)
    list(GET row 4 component)
    set(source ${CMAKE_SOURCE_DIR}/docs/${page})
    if(NOT TARGET ${target})
      continue()
    elseif(NOT EXISTS ${source})
      # The package test's lintian run then names the program without a page.
      message(WARNING "docs/${page} is missing: no manual page ${name}(${section})")
      continue()
    endif()
    find_program(VZ5_PANDOC pandoc)
    find_program(VZ5_GZIP gzip REQUIRED)
    if(NOT VZ5_PANDOC)
      message(FATAL_ERROR "the manual pages are made with pandoc: install it (scripts/setup.sh does)")
    endif()
    set(filter ${CMAKE_SOURCE_DIR}/packaging/man/page.lua)
    set(out ${CMAKE_BINARY_DIR}/man/${name}.${section})
    add_custom_command(OUTPUT ${out}.gz
      COMMAND ${VZ5_PANDOC} --standalone --from=gfm --to=man --lua-filter=${filter} --metadata=section=${section}
              "--metadata=header=VZ5 station software" "--metadata=footer=vz5-station ${PROJECT_VERSION}"
              --output=${out} ${source}
      COMMAND ${VZ5_GZIP} -9nf ${out}
      DEPENDS ${source} ${filter}
      COMMENT "Manual page ${name}(${section})")
    install(FILES ${out}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
    list(APPEND made ${out}.gz)
  endforeach()
  if(made)
    add_custom_target(man_pages ALL DEPENDS ${made})
  endif()
endfunction()
