cmake_minimum_required(VERSION 3.25)
# The tables of Dorlix.dll as a Windows loader and linker see them, read with
# objdump on the build host:
# - the export table holds exactly the names include/dorlix.h declares,
#   undecorated (no leading underscore, no "@" suffix of stdcall);
# - the .def file the DLL and Dorlix.lib are made from lists the same names;
# - both import libraries name every export; Dorlix.lib holds short import
#   entries alone (read with llvm-readobj), which import the plain names;
# - Dorlix.dll and dorlix.exe import only DLLs that every Windows has (and
#   the tool the library itself);
# - the header declares exactly the names of include/dorlix-exports.txt;
# - Dorlix.dll and dorlix.exe are marked for address-space randomisation and
#   no-execute data (and high-entropy addresses when 64-bit).
#   cmake -DOBJDUMP= -DNM= -DREADOBJ= -DDLL= -DDEF= -DTOOL= -DLIBDIR= -DHEADER= -DLIST= -P dll_tables.cmake
include(${CMAKE_CURRENT_LIST_DIR}/../../../envlib/platform/win32/header-exports.cmake)
dorlix_header_exports(${HEADER} declared)
set(failures)

execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

# "[Ordinal/Name Pointer] Table" lists the exported names, one per line.
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" at)
if(at LESS 0)
  message(FATAL_ERROR "no export table in ${DLL}")
endif()
string(SUBSTRING "${dump}" ${at} -1 tail)
string(REGEX MATCHALL "\n[ \t]+\\[ *[0-9]+\\] [^\n]+" rows "${tail}")
set(exported)
foreach(row IN LISTS rows)
  string(REGEX REPLACE "\n[ \t]+\\[ *[0-9]+\\] " "" name "${row}")
  string(STRIP "${name}" name)
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)
foreach(name IN LISTS exported)
  if(name MATCHES "@" OR name MATCHES "^_")
    list(APPEND failures "decorated export: ${name}")
  endif()
  if(NOT name IN_LIST declared)
    list(APPEND failures "exported but not declared in the header: ${name}")
  endif()
endforeach()
foreach(name IN LISTS declared)
  if(NOT name IN_LIST exported)
    list(APPEND failures "declared but not exported: ${name}")
  endif()
endforeach()

# The module-definition file: "EXPORTS", then one name a line.
file(STRINGS ${DEF} def_lines)
set(in_exports OFF)
set(defined)
foreach(line IN LISTS def_lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "EXPORTS")
    set(in_exports ON)
  elseif(in_exports AND NOT line STREQUAL "")
    list(APPEND defined "${line}")
  endif()
endforeach()
list(SORT defined)
if(NOT defined STREQUAL declared)
  list(APPEND failures "${DEF} does not list exactly the names of the header")
endif()

# Dorlix.lib as Microsoft's linker reads it: one short import entry per
# export, for Dorlix.dll, besides the three objects of the import descriptor
# (GNU dlltool's long format has an object per export instead). On 32-bit
# x86 the imported name is the symbol's without its leading underscore
# ("noprefix" or "undecorate"), never the symbol itself ("name").
execute_process(COMMAND ${READOBJ} ${LIBDIR}/Dorlix.lib OUTPUT_VARIABLE lib_dump RESULT_VARIABLE rc)
string(REGEX MATCHALL "\nFile: Dorlix.dll\nFormat: COFF-import-file\n" entries "${lib_dump}")
string(REGEX MATCHALL "\nFormat: COFF-(i386|x86-64)\n" objects "${lib_dump}")
string(REGEX MATCHALL "Name type: [^\n]+" name_types "${lib_dump}")
list(REMOVE_DUPLICATES name_types)
list(LENGTH declared n_declared)
list(LENGTH entries n_entries)
list(LENGTH objects n_objects)
if(NOT rc EQUAL 0 OR NOT n_entries EQUAL n_declared OR n_objects GREATER 3)
  list(APPEND failures
       "Dorlix.lib is not ${n_declared} short import entries for Dorlix.dll (${n_entries}, and ${n_objects} objects)")
endif()
set(plain_types "noprefix|undecorate")
if(lib_dump MATCHES "Format: COFF-x86-64")
  set(plain_types "noprefix|undecorate|name") # no leading underscore on x86-64
endif()
if(NOT name_types MATCHES "^Name type: (${plain_types})$")
  list(APPEND failures "Dorlix.lib imports names other than the plain ones: ${name_types}")
endif()

# Import libraries: each names __imp_<Name> (__imp__<Name> for 32-bit x86).
foreach(importlib ${LIBDIR}/libdorlix.dll.a ${LIBDIR}/Dorlix.lib)
  execute_process(COMMAND ${NM} ${importlib} OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    list(APPEND failures "cannot read ${importlib}")
    continue()
  endif()
  foreach(name IN LISTS declared)
    if(NOT symbols MATCHES " I __imp__?${name}\n")
      list(APPEND failures "${importlib} lacks ${name}")
    endif()
  endforeach()
endforeach()

# DLLs present on every Windows installation.
set(system_dlls advapi32.dll gdi32.dll iphlpapi.dll kernel32.dll msvcrt.dll ntdll.dll odbc32.dll
    odbccp32.dll ole32.dll oleaut32.dll psapi.dll shell32.dll shlwapi.dll user32.dll version.dll ws2_32.dll)
foreach(file ${DLL} ${TOOL})
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE fdump)
  string(REGEX MATCHALL "DLL Name: [^\n]+" names "${fdump}")
  foreach(entry IN LISTS names)
    string(REGEX REPLACE "DLL Name: " "" dll "${entry}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" lower)
    if(file STREQUAL TOOL AND lower STREQUAL "dorlix.dll")
      continue()
    endif()
    if(NOT lower IN_LIST system_dlls)
      list(APPEND failures "${file} imports ${dll}, which is not part of Windows")
    endif()
  endforeach()
endforeach()

# Address-space randomisation and no-execute data for the DLL and the tool;
# a 64-bit image also takes high-entropy addresses.
foreach(file ${DLL} ${TOOL})
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE fdump)
  set(wanted DYNAMIC_BASE NX_COMPAT)
  if(fdump MATCHES "file format pei-x86-64")
    list(APPEND wanted HIGH_ENTROPY_VA)
  endif()
  string(REGEX MATCH "DllCharacteristics[^\n]*((\n[ \t]+[A-Z_]+)*)" flags "${fdump}")
  foreach(flag IN LISTS wanted)
    if(NOT flags MATCHES "[ \t]${flag}(\n|$)")
      list(APPEND failures "${file} lacks ${flag} in its DllCharacteristics")
    endif()
  endforeach()
endforeach()

file(STRINGS ${LIST} listed)
foreach(name IN LISTS declared)
  if(NOT name IN_LIST listed)
    list(APPEND failures "declared but not in the export list: ${name}")
  endif()
endforeach()
foreach(name IN LISTS listed)
  if(NOT name IN_LIST declared)
    list(APPEND failures "in the export list but not declared: ${name}")
  endif()
endforeach()

list(LENGTH exported n)
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "Dorlix.dll tables:\n  ${text}")
endif()
message(STATUS "Dorlix.dll exports ${n} names, all declared, undecorated; imports system DLLs only; "
               "randomised base and no-execute data")
