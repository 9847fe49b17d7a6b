# Windows-side programs that run under Wine: GoogleTest suites that drive the
# DLL through its interfaces, and the tools the tests need.

# How this machine runs x86 programs, as ./dev setup chose it (build/x86-route,
# see tools/env.sh): native, emulated (qemu-i386) or none.
set(_route_file ${CORVANE_BUILD_ROOT}/x86-route)
set(CORVANE_X86_ROUTE native)
if(EXISTS ${_route_file})
  file(STRINGS ${_route_file} CORVANE_X86_ROUTE LIMIT_COUNT 1)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_route_file})
endif()

# Under the x86 emulator code runs 10 to 30 times slower than natively: every
# bound of a test of the x86 build is then ten times longer, so that it still
# catches only a hang (see the end of CMakeLists.txt for the tests added with
# add_test).
if(NOT CORVANE_TIME_SCALE)
  set(CORVANE_TIME_SCALE 1)
  if(CORVANE_ARCH STREQUAL "x86" AND CORVANE_X86_ROUTE STREQUAL "emulated")
    set(CORVANE_TIME_SCALE 10)
  endif()
endif()

# GoogleTest from Debian's sources, cross-built.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# Keeps one Wine session alive for a whole test run (tools/session.sh).
add_executable(keepalive ${PROJECT_SOURCE_DIR}/tools/keepalive/keepalive.cpp)
target_link_options(keepalive PRIVATE -static)

# Both DLLs, side by side: the x64 build's tests use the x86 DLL too (the
# bitness tests with its script host, the type library and binary checks,
# the release), so it builds the x86 tree's DLL and what those tests take
# from there, configuring that tree first when it has never been. The x86
# build runs the x64 build's programs (CORVANE_TOOLS_DIR).
if(CORVANE_ARCH STREQUAL "x64")
  set(CORVANE_KEEPALIVE $<TARGET_FILE:keepalive>)
  if(NOT CORVANE_X86_ROUTE STREQUAL "none")
    add_custom_target(x86_side ALL
      COMMAND sh -c "[ -f build/x86/CMakeCache.txt ] || ${CMAKE_COMMAND} --preset x86 >/dev/null"
      COMMAND ${CMAKE_COMMAND} --build build/x86 --target Corvane corvhost regdump corvane_old_typelib
      WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
      COMMENT "Building the x86 DLL (build/x86)"
      USES_TERMINAL VERBATIM)
    add_dependencies(x86_side tlbfix)
  endif()
else()
  set(CORVANE_KEEPALIVE ${CORVANE_TOOLS_DIR}/keepalive.exe)
endif()

# Every test of this build runs in one Wine session with both DLLs registered:
# the fixture corvane_registered starts the session, then registers, and ends
# the session after the last test.
set(_session bash ${PROJECT_SOURCE_DIR}/tools/session.sh)
add_test(NAME wine_session.start COMMAND ${_session} start ${CORVANE_KEEPALIVE})
add_test(NAME registration
         COMMAND ${_session} register ${CORVANE_BUILD_ROOT}/x64/Corvane.dll
                 ${CORVANE_BUILD_ROOT}/x86/Corvane.dll)
add_test(NAME wine_session.stop COMMAND ${_session} stop)
set_tests_properties(wine_session.start PROPERTIES FIXTURES_SETUP corvane_registered TIMEOUT 120)
set_tests_properties(registration PROPERTIES FIXTURES_SETUP corvane_registered
                     DEPENDS wine_session.start TIMEOUT 300)
set_tests_properties(wine_session.stop PROPERTIES FIXTURES_CLEANUP corvane_registered TIMEOUT 60)
# What every other test carries (one fixture name: a list would be split
# apart by gtest_discover_tests); where x86 programs cannot run, tests that
# use both DLLs leave the x86 one out, and say so.
set(CORVANE_TEST_PROPERTIES FIXTURES_REQUIRED corvane_registered)
if(CORVANE_X86_ROUTE STREQUAL "none")
  list(APPEND CORVANE_TEST_PROPERTIES ENVIRONMENT CORVANE_SKIP_X86=1)
endif()

file(GLOB CORVANE_TEST_SUPPORT CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
# The waits inside the tests scale with their bounds (HangBound).
set_source_files_properties(${PROJECT_SOURCE_DIR}/tests/support/com_support.cpp PROPERTIES
                            COMPILE_DEFINITIONS CORVANE_TIME_SCALE=${CORVANE_TIME_SCALE})
file(GLOB CORVANE_COM_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/com/*.cpp)
add_executable(com_tests ${CORVANE_COM_TESTS} ${CORVANE_TEST_SUPPORT})
target_include_directories(com_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(com_tests PRIVATE
  CORVANE_DLL_PATH="$<TARGET_FILE:Corvane>"
  CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(com_tests PRIVATE corvane_core gtest gtest_main psapi)
target_link_options(com_tests PRIVATE -static)
add_dependencies(com_tests Corvane)

# What a test file says about all its tests, where they are defined:
#   // Label: NAME (why)   the CTest label NAME instead of "com": ./dev check
#                          runs the tests labelled heapcheck under Wine's heap
#                          checking; x86 tests labelled needs-native-x86 run
#                          only where the host executes i386 programs
#   // Time-out: N s       a bound of N seconds instead of 120
# The bound of each test only catches a hang, far above what a test takes on
# a loaded machine. Such a file's tests are discovered apart, by their suites.
# A test passes when its program says so (GoogleTest's summary of one test
# passed, or skipped), not by its exit code alone: a process that Wine ends
# inside a system function can exit with 0 before its test has finished.
set(CORVANE_GTEST_PASSED "(PASSED|SKIPPED)[^0-9]*1[^0-9]test")
function(corvane_discover_com_tests target)
  math(EXPR discovery "120 * ${CORVANE_TIME_SCALE}")
  set(exclude "")
  set(groups "")
  foreach(source ${ARGN})
    file(READ ${source} text)
    set(label com)
    set(timeout 120)
    if(text MATCHES "\n// Label: ([a-z0-9-]+)")
      set(label ${CMAKE_MATCH_1})
    endif()
    if(text MATCHES "\n// Time-out: ([0-9]+) s")
      set(timeout ${CMAKE_MATCH_1})
    endif()
    if(label STREQUAL "com" AND timeout STREQUAL "120")
      continue()
    endif()
    set(group ${label}_${timeout})
    list(APPEND groups ${group})
    string(REGEX MATCHALL "\nTEST(_F|_P)?\\([A-Za-z0-9_]+," declarations "${text}")
    foreach(declaration ${declarations})
      string(REGEX REPLACE "^\nTEST(_F|_P)?\\(([A-Za-z0-9_]+),$" "\\2" suite "${declaration}")
      # Parameterised suites run as Instance/Suite.Name/Index.
      string(APPEND filter_${group} "${suite}.*:*/${suite}.*:")
      string(APPEND exclude "${suite}.*:*/${suite}.*:")
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES groups)
  foreach(group ${groups})
    string(REGEX MATCH "^(.*)_([0-9]+)$" _ ${group})
    math(EXPR timeout "${CMAKE_MATCH_2} * ${CORVANE_TIME_SCALE}")
    gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery}
                         TEST_FILTER "${filter_${group}}"
                         PROPERTIES TIMEOUT ${timeout} LABELS ${CMAKE_MATCH_1}
                                    ${CORVANE_TEST_PROPERTIES}
                       PASS_REGULAR_EXPRESSION "${CORVANE_GTEST_PASSED}")
  endforeach()
  math(EXPR timeout "120 * ${CORVANE_TIME_SCALE}")
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery}
                       TEST_FILTER "*-${exclude}"
                       PROPERTIES TIMEOUT ${timeout} LABELS com ${CORVANE_TEST_PROPERTIES}
                       PASS_REGULAR_EXPRESSION "${CORVANE_GTEST_PASSED}")
endfunction()
corvane_discover_com_tests(com_tests ${CORVANE_COM_TESTS})

# Further tools and test layers add themselves here.
file(GLOB CORVANE_EXTRA_CMAKE CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*/tool.cmake)
foreach(f ${CORVANE_EXTRA_CMAKE})
  include(${f})
endforeach()

# Cross-checks with the Linux side: each tests/<subsystem>/crosscheck/<name>.sh
# runs as the test crosscheck.<subsystem>.<name>, given a scratch folder and
# the command that starts this build's script host under Wine. Its bound is
# 120 s, or what a line "# Time-out: N s" of the script says (scaled at the
# end of CMakeLists.txt, as every bound is); each run of the script host
# inside it gets half of that, scaled, in CORVANE_HOST_BOUND (seconds), so
# that the host names a script that hangs before the test is ended.
file(GLOB CORVANE_CROSSCHECKS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/crosscheck/*.sh)
foreach(script ${CORVANE_CROSSCHECKS})
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/tests ${script})
  string(REGEX REPLACE "/crosscheck/(.*)\\.sh$" ".\\1" name ${name})
  file(READ ${script} text)
  set(timeout 120)
  if(text MATCHES "\n# Time-out: ([0-9]+) s")
    set(timeout ${CMAKE_MATCH_1})
  endif()
  math(EXPR host_bound "${timeout} * ${CORVANE_TIME_SCALE} / 2")
  add_test(NAME crosscheck.${name}
           COMMAND bash ${script} ${CMAKE_BINARY_DIR}/crosscheck/${name}
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:corvhost>)
  set_tests_properties(crosscheck.${name} PROPERTIES TIMEOUT ${timeout} LABELS script
                       ENVIRONMENT CORVANE_HOST_BOUND=${host_bound})
endforeach()

# The zip archive's tests once more in a zone with daylight saving time
# (Wine takes the zone from TZ): DOS times of summer and winter convert by
# the rules of their own date.
math(EXPR timeout "300 * ${CORVANE_TIME_SCALE}")
add_test(NAME archive.zone COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:com_tests>
                                   --gtest_filter=ZipArchiveTest.*)
set_tests_properties(archive.zone PROPERTIES TIMEOUT ${timeout} LABELS com
                     ENVIRONMENT TZ=Europe/Berlin)

# Tests that change the prefix's registration run alone and leave it as they
# found it.
file(GLOB CORVANE_SERIAL_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/serial/*.cpp)
if(CORVANE_SERIAL_TESTS)
  add_executable(serial_tests ${CORVANE_SERIAL_TESTS} ${CORVANE_TEST_SUPPORT})
  target_include_directories(serial_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(serial_tests PRIVATE
    CORVANE_DLL_PATH="$<TARGET_FILE:Corvane>"
    CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(serial_tests PRIVATE corvane_core gtest gtest_main)
  target_link_options(serial_tests PRIVATE -static)
  add_dependencies(serial_tests Corvane)
  math(EXPR timeout "120 * ${CORVANE_TIME_SCALE}")
  gtest_discover_tests(serial_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${timeout}
                       PROPERTIES TIMEOUT ${timeout} RUN_SERIAL TRUE LABELS serial
                                  ${CORVANE_TEST_PROPERTIES}
                       PASS_REGULAR_EXPRESSION "${CORVANE_GTEST_PASSED}")
endif()

# Every test of this build carries its bitness as a label (x64 or x86), so a
# report says which DLL a test ran against: ctest -L x86.
set_property(DIRECTORY APPEND PROPERTY LABELS ${CORVANE_ARCH})

# Linux's gzip against the ZLib object, both ways (needs gzip on the build
# machine, as every Debian system has).
add_test(NAME compress_linux_gzip
         COMMAND sh ${PROJECT_SOURCE_DIR}/tests/compress/linux/linux_gzip.sh
                 $<TARGET_FILE:corvhost> ${PROJECT_SOURCE_DIR}/tests/scripts/kit.vbs
                 ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/linux_gzip
                 ${CMAKE_CROSSCOMPILING_EMULATOR})
math(EXPR host_bound "60 * ${CORVANE_TIME_SCALE}")
set_tests_properties(compress_linux_gzip PROPERTIES TIMEOUT 120 LABELS script
                     ENVIRONMENT CORVANE_HOST_BOUND=${host_bound})
