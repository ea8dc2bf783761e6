# Shared build settings and helpers for every folder.

add_compile_options(-Wall -Wextra)
if(VZ5_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # With clang (scripts/test.sh builds this way), programs and the library
  # share the sanitizer's runtime library, as they do with GCC, instead of a
  # copy in each program: the library's checks then resolve when it is linked,
  # also for C programs and for programs that load it at run time.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libclang_rt.asan-${CMAKE_SYSTEM_PROCESSOR}.so
                    OUTPUT_VARIABLE runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(runtime_dir "${runtime}" DIRECTORY)
    add_link_options(-shared-libsan LINKER:-rpath,${runtime_dir})
  endif()
endif()
if(VZ5_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VZ5_FUZZ needs clang (libFuzzer): configure with CC=clang CXX=clang++")
  endif()
  # Coverage for the fuzzer everywhere; only the targets link its driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VZ5_TSAN)
  if(VZ5_SANITIZE)
    message(FATAL_ERROR "VZ5_TSAN and VZ5_SANITIZE exclude each other: use two build folders")
  endif()
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Hardened code for what ships: the programs and the library of Linux and the
# board, the DLL and the tool of Windows. The sanitizer and fuzz builds stay
# as they are: FORTIFY's checked calls would hide accesses from their
# interceptors.
function(vz5_harden)
  if(VZ5_SANITIZE OR VZ5_TSAN OR VZ5_FUZZ)
    return()
  endif()
  if(WIN32)
    # Address-space randomisation and no-execute data for the DLL and the tool;
    # high-entropy addresses exist for 64-bit images only.
    add_link_options(LINKER:--dynamicbase LINKER:--nxcompat)
    if(CMAKE_SIZEOF_VOID_P EQUAL 8)
      add_link_options(LINKER:--high-entropy-va)
    endif()
    return()
  endif()
  include(CheckCXXCompilerFlag)
  include(CheckPIESupported)
  # Level 3 checks more calls (object sizes known only at run time): GCC 12.
  set(fortify 2)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12)
    set(fortify 3)
  endif()
  # FORTIFY needs the optimiser; a Debug build would only warn about it.
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=${fortify}>")
  # -fcf-protection: control-flow checks of x86 processors that have them; the
  # board's compiler has no such option and the check leaves it out.
  foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "VZ5_HAS${flag}" var)
    check_cxx_compiler_flag(${flag} ${var})
    if(${var})
      add_compile_options(${flag})
    endif()
  endforeach()
  # Position-independent programs (CMAKE_POSITION_INDEPENDENT_CODE is on),
  # and relocations made read-only once the loader has done them all.
  check_pie_supported(LANGUAGES C CXX)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endfunction()
vz5_harden()

find_package(Threads REQUIRED)

# A cross build for Windows finds no GoogleTest package of its target: it
# builds GoogleTest from the sources of Debian's googletest package instead.
if(VZ5_TESTS AND WIN32 AND CMAKE_CROSSCOMPILING AND NOT TARGET GTest::gtest)
  set(VZ5_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VZ5_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  foreach(t gtest gtest_main gmock gmock_main)
    target_compile_options(${t} PRIVATE -w)
    if(NOT TARGET GTest::${t})
      add_library(GTest::${t} ALIAS ${t})
    endif()
  endforeach()
endif()

# Sources of a folder, picked up by name so that new files need no list edits.
function(vz5_glob_sources out)
  set(result)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND result ${found})
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Subfolders that carry their own CMakeLists.txt.
function(vz5_add_subfolders)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    # The board build has no station library: leave out what builds on it.
    if(NOT VZ5_LIBRARY AND child MATCHES "^(envlib|tools)$")
      continue()
    endif()
    if(NOT VZ5_BOARD_PROGRAMS AND child MATCHES "^(controller|monitor)$")
      continue()
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# The build's folders as the test programs see them: a Windows program under
# Wine reaches the host's files through drive Z:.
if(WIN32 AND CMAKE_CROSSCOMPILING)
  set(VZ5_TARGET_SOURCE_DIR "Z:${CMAKE_SOURCE_DIR}")
  set(VZ5_TARGET_BINARY_DIR "Z:${CMAKE_BINARY_DIR}")
else()
  set(VZ5_TARGET_SOURCE_DIR "${CMAKE_SOURCE_DIR}")
  set(VZ5_TARGET_BINARY_DIR "${CMAKE_BINARY_DIR}")
endif()

# vz5_peer_data(<program> SCRIPT <script> OUTPUTS <file>... [ARGS ...] COMMENT <text>)
# Expected data that peer programs of the build host make at build time: the
# Python script <script> of the calling folder writes <file>... into data/ of
# its binary folder, given that folder and ARGS. <program> is built after the
# data, and after the tool, which command-line tests run; it finds the folder
# as it sees it in VZ5_PEER_DATA_DIR (tests/common/peerdata.h). Sets
# <program>_DATA (the folder on the host), <program>_DATA_TARGET (the folder
# as programs see it) and <program>_DATA_STEP (the target that makes it).
function(vz5_peer_data program)
  cmake_parse_arguments(P "" "SCRIPT;COMMENT" "OUTPUTS;ARGS" ${ARGN})
  find_package(Python3 REQUIRED COMPONENTS Interpreter)
  set(data ${CMAKE_CURRENT_BINARY_DIR}/data)
  list(TRANSFORM P_OUTPUTS PREPEND ${data}/ OUTPUT_VARIABLE outputs)
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/${P_SCRIPT} ${data} ${P_ARGS}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${P_SCRIPT}
    COMMENT "${P_COMMENT}")
  add_custom_target(${program}_data DEPENDS ${outputs})
  string(REPLACE "${CMAKE_BINARY_DIR}" "${VZ5_TARGET_BINARY_DIR}" data_target "${data}")
  target_compile_definitions(${program} PRIVATE VZ5_PEER_DATA_DIR="${data_target}")
  add_dependencies(${program} ${program}_data)
  if(TARGET dorlix_tool)
    add_dependencies(${program} dorlix_tool)
  endif()
  set(${program}_DATA ${data} PARENT_SCOPE)
  set(${program}_DATA_TARGET ${data_target} PARENT_SCOPE)
  set(${program}_DATA_STEP ${program}_data PARENT_SCOPE)
endfunction()

# vz5_test_compile_options(<target>): test code is compiled for the compiler's
# speed, not the program's: the code under test keeps the build's optimisation,
# while the test sources (assertion macros, tables) are the bulk of what every
# build compiles. -Og keeps them debuggable; line tables (-g1) are what a
# failing test's backtrace and a debugger's breakpoints need. clang's -Og is
# its -O1, twice the compile time of -O0 for test code; GCC's costs no more
# than -O0 and keeps the warnings that need its data-flow analysis.
function(vz5_test_compile_options target)
  set(level -Og)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(level -O0)
  endif()
  target_compile_options(${target} PRIVATE ${level} -g1 -Winvalid-pch)
endfunction()

# vz5_precompile_std(<target> [header...]): the standard headers most of the
# code includes, and the given ones, parsed once for the target instead of
# once per source: a third of what a source of the library or the controller
# costs to compile. They come before everything a source includes, so no
# source may define a macro that changes them (none does: feature macros are
# set for the whole target, on the command line).
function(vz5_precompile_std target)
  target_precompile_headers(${target} PRIVATE <algorithm> <atomic> <cstddef> <cstdint> <cstdio>
    <cstdlib> <cstring> <memory> <mutex> <new> <string> <vector> ${ARGN})
  target_compile_options(${target} PRIVATE -Winvalid-pch)
endfunction()

# vz5_add_gtest(<name> SOURCES ... LIBS ... [LABELS ...] [RESOURCE_LOCK ...] [ENVIRONMENT ...])
# One GoogleTest executable; each TEST becomes a CTest test.
function(vz5_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;RESOURCE_LOCK;ENVIRONMENT" ${ARGN})
  if(NOT TARGET GTest::gtest)
    find_package(GTest REQUIRED)
  endif()
  add_executable(${name} ${T_SOURCES})
  vz5_test_compile_options(${name})
  target_precompile_headers(${name} REUSE_FROM vz5_test_pch)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_compile_definitions(${name} PRIVATE VZ5_SOURCE_DIR="${VZ5_TARGET_SOURCE_DIR}"
                             VZ5_BINARY_DIR="${VZ5_TARGET_BINARY_DIR}")
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests/common)
  if(TARGET vz5_testhost)
    target_link_libraries(${name} PRIVATE vz5_testhost)
  endif()
  if(TARGET vz5_dryrun_guard)
    target_link_libraries(${name} PRIVATE vz5_dryrun_guard)
  endif()
  # On the board build a test that starts a built program must start it
  # through the emulator too: its words, separated by "|", empty natively.
  string(REPLACE ";" "|" emulator "${CMAKE_CROSSCOMPILING_EMULATOR}")
  target_compile_definitions(${name} PRIVATE VZ5_TEST_EMULATOR="${emulator}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set(props TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    list(APPEND props LABELS "${T_LABELS}")
  endif()
  # Under Wine the tests share the prefix's system folders and drives, the
  # station: they take turns, which covers every other lock as well. One lock
  # name per test program: a list would not reach the discovered tests whole.
  if(WIN32)
    set(T_RESOURCE_LOCK station)
  endif()
  list(LENGTH T_RESOURCE_LOCK lock_count)
  if(lock_count GREATER 1)
    message(FATAL_ERROR "${name}: one RESOURCE_LOCK name only (${T_RESOURCE_LOCK})")
  endif()
  if(T_RESOURCE_LOCK)
    list(APPEND props RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  # No test may switch the machine off: CloseComputer and ResetComputer only
  # say what they would do, and a test program fails without it.
  list(APPEND props ENVIRONMENT_MODIFICATION DORLIX_POWER_DRYRUN=set:1)
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${props})
endfunction()

# vz5_power_dryrun(<test>...): tests added by add_test run with
# DORLIX_POWER_DRYRUN set, as every vz5_add_gtest test does.
function(vz5_power_dryrun)
  set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION DORLIX_POWER_DRYRUN=set:1)
endfunction()

# vz5_add_bench(<name> SOURCES ... LIBS ...)
function(vz5_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/bench/common ${CMAKE_SOURCE_DIR}/tests/common)
  target_compile_definitions(${name} PRIVATE VZ5_SOURCE_DIR="${CMAKE_SOURCE_DIR}" VZ5_BINARY_DIR="${CMAKE_BINARY_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
