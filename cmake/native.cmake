# Native Linux build: the portable code with GoogleTest, optionally with
# sanitizers, and libFuzzer targets when built with clang.
option(CORVANE_SANITIZE "Build unit tests with ASan and UBSan" OFF)
if(CORVANE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

find_package(ZLIB REQUIRED)
add_library(corvane_portable STATIC ${CORVANE_PORTABLE_SOURCES})
target_include_directories(corvane_portable PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(corvane_portable PUBLIC ZLIB::ZLIB)

find_package(GTest REQUIRED)
include(GoogleTest)
file(GLOB CORVANE_UNIT_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/unit/*.cpp)
if(CORVANE_UNIT_TESTS)
  add_executable(unit_tests ${CORVANE_UNIT_TESTS})
  target_link_libraries(unit_tests corvane_portable GTest::gtest_main)
  # Helpers the tests share (tests/support) that need no Windows header.
  target_include_directories(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60)
endif()

# Code that threads share, under ThreadSanitizer (which cannot be combined
# with the other sanitizers, so these tests are a program of their own):
# tests/<subsystem>/race/*.cpp.
file(GLOB CORVANE_RACE_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/race/*.cpp)
if(CORVANE_SANITIZE AND CORVANE_RACE_TESTS)
  find_package(Threads REQUIRED)
  add_executable(race_tests ${CORVANE_RACE_TESTS})
  target_include_directories(race_tests PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set(race_flags -fno-sanitize=address,undefined -fsanitize=thread)
  target_compile_options(race_tests PRIVATE ${race_flags})
  target_link_options(race_tests PRIVATE ${race_flags})
  target_link_libraries(race_tests GTest::gtest_main Threads::Threads)
  gtest_discover_tests(race_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 60
                       ENVIRONMENT TSAN_OPTIONS=halt_on_error=1)
endif()

# libFuzzer targets: tests/fuzz/fuzz_<name>.cpp, each with a corpus folder
# tests/fuzz/corpus/<name>. Short bounded runs are part of the test command.
option(CORVANE_FUZZ "Build libFuzzer targets (needs clang)" OFF)
set(CORVANE_FUZZ_SECONDS 10 CACHE STRING "Seconds each fuzzer runs in the test command")
if(CORVANE_FUZZ)
  file(GLOB CORVANE_FUZZERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/fuzz/fuzz_*.cpp)
  # The portable code instrumented for fuzzing, built once for every target.
  set(fuzz_flags -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
  add_library(corvane_portable_fuzz STATIC ${CORVANE_PORTABLE_SOURCES})
  target_include_directories(corvane_portable_fuzz PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(corvane_portable_fuzz PUBLIC ZLIB::ZLIB)
  target_compile_options(corvane_portable_fuzz PRIVATE ${fuzz_flags})
  foreach(src ${CORVANE_FUZZERS})
    get_filename_component(name ${src} NAME_WE)
    string(REGEX REPLACE "^fuzz_" "" short ${name})
    add_executable(${name} ${src})
    target_link_libraries(${name} PRIVATE corvane_portable_fuzz)
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all)
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    # New inputs go to a scratch folder in the build tree; the corpus kept in
    # the repository is only read.
    set(corpus ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${short})
    set(scratch ${CMAKE_BINARY_DIR}/fuzz-work/${short})
    file(MAKE_DIRECTORY ${scratch} ${corpus})
    add_test(NAME fuzz.${short}
             COMMAND ${name} -max_total_time=${CORVANE_FUZZ_SECONDS} -timeout=5 -rss_limit_mb=2048 ${scratch} ${corpus})
    set_tests_properties(fuzz.${short} PROPERTIES TIMEOUT 120)
  endforeach()
endif()

# The house rules of src/ (tests/frame/rules): every name, text conversion
# and failure goes through the frame's way; a breach fails the test run, and
# the check itself is tried on a planted breach of each rule.
find_program(CORVANE_PERL perl REQUIRED)
add_test(NAME house_rules
         COMMAND ${CORVANE_PERL} ${PROJECT_SOURCE_DIR}/tests/frame/rules/house_rules.pl
                 ${PROJECT_SOURCE_DIR})
add_test(NAME house_rules.planted
         COMMAND bash ${PROJECT_SOURCE_DIR}/tests/frame/rules/planted.sh
                 ${PROJECT_SOURCE_DIR}/tests/frame/rules/house_rules.pl
                 ${CMAKE_BINARY_DIR}/house_rules_planted)
set_tests_properties(house_rules house_rules.planted PROPERTIES TIMEOUT 60 LABELS rules)
