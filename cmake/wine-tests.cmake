# Windows-side programs that run under Wine: GoogleTest suites that drive the
# DLL through its interfaces, and the tools the tests need.

# GoogleTest from Debian's sources, cross-built.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# Keeps one Wine session alive for a whole test run (see ./dev).
add_executable(keepalive ${PROJECT_SOURCE_DIR}/tools/keepalive/keepalive.cpp)
target_link_options(keepalive PRIVATE -static)

file(GLOB CORVANE_TEST_SUPPORT CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/support/*.cpp)
file(GLOB CORVANE_COM_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/com/*.cpp)
add_executable(com_tests ${CORVANE_COM_TESTS} ${CORVANE_TEST_SUPPORT})
target_include_directories(com_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_compile_definitions(com_tests PRIVATE
  CORVANE_DLL_PATH="${CORVANE_DIST}/Corvane.dll"
  CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
target_link_libraries(com_tests PRIVATE corvane_core gtest gtest_main psapi)
target_link_options(com_tests PRIVATE -static)
add_dependencies(com_tests Corvane)
# The bound of each test only catches a hang, far above what a test takes on
# a loaded machine. Tests that move gigabytes (through a file, or out of a
# compressed bomb) take seconds on a quiet one and minutes on a loaded one,
# so they get a bound of their own.
set(CORVANE_GIGABYTE_TESTS "Giants.*:ZLibTest.ForgedLengthsAndBombsFailWithoutTakingMemory")
gtest_discover_tests(com_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                     TEST_FILTER -${CORVANE_GIGABYTE_TESTS} PROPERTIES TIMEOUT 120 LABELS com)
gtest_discover_tests(com_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                     TEST_FILTER ${CORVANE_GIGABYTE_TESTS} PROPERTIES TIMEOUT 600 LABELS com)

# Further tools and test layers add themselves here.
file(GLOB CORVANE_EXTRA_CMAKE CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/*/tool.cmake)
foreach(f ${CORVANE_EXTRA_CMAKE})
  include(${f})
endforeach()

# Cross-checks with the Linux side: each tests/<subsystem>/crosscheck/<name>.sh
# runs as the test crosscheck.<subsystem>.<name>, given a scratch folder and
# the command that starts this build's script host under Wine.
file(GLOB CORVANE_CROSSCHECKS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/crosscheck/*.sh)
foreach(script ${CORVANE_CROSSCHECKS})
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/tests ${script})
  string(REGEX REPLACE "/crosscheck/(.*)\\.sh$" ".\\1" name ${name})
  add_test(NAME crosscheck.${name}
           COMMAND bash ${script} ${CMAKE_BINARY_DIR}/crosscheck/${name}
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:corvhost>)
  set_tests_properties(crosscheck.${name} PROPERTIES TIMEOUT 120 LABELS script)
endforeach()

# Tests that change the prefix's registration run alone and leave it as they
# found it.
file(GLOB CORVANE_SERIAL_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/serial/*.cpp)
if(CORVANE_SERIAL_TESTS)
  add_executable(serial_tests ${CORVANE_SERIAL_TESTS} ${CORVANE_TEST_SUPPORT})
  target_include_directories(serial_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(serial_tests PRIVATE
    CORVANE_DLL_PATH="${CORVANE_DIST}/Corvane.dll"
    CORVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(serial_tests PRIVATE corvane_core gtest gtest_main)
  target_link_options(serial_tests PRIVATE -static)
  add_dependencies(serial_tests Corvane)
  gtest_discover_tests(serial_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       PROPERTIES TIMEOUT 120 RUN_SERIAL TRUE LABELS serial)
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
set_tests_properties(compress_linux_gzip PROPERTIES TIMEOUT 120 LABELS script)
