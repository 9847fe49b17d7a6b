# The project's script host, corvhost.exe (see tools/host/main.cpp), and the
# script-test layer: every tests/<subsystem>/scripts/*.vbs and *.js file and
# every examples/*.vbs and *.js file runs as a CTest test under Wine.
set(CORVHOST_DIR ${CMAKE_CURRENT_LIST_DIR})
file(GLOB CORVHOST_SOURCES CONFIGURE_DEPENDS ${CORVHOST_DIR}/*.cpp)
add_executable(corvhost ${CORVHOST_SOURCES})
target_include_directories(corvhost PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(corvhost PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                           _WIN32_WINNT=0x0601)
target_link_options(corvhost PRIVATE -municode -static)
target_link_libraries(corvhost PRIVATE ole32 oleaut32 uuid user32)

# A path as the Windows side sees it: Z: maps the Linux root.
function(corvhost_winpath out path)
  string(REPLACE "/" "\\" path "${path}")
  set(${out} "Z:${path}" PARENT_SCOPE)
endfunction()

# Every script gets a time bound of its own inside the host, below CTest's
# (longer under the x86 emulator, see cmake/wine-tests.cmake).
math(EXPR corvhost_bound "60 * ${CORVANE_TIME_SCALE}")
set(CORVHOST_RUN corvhost --timeout ${corvhost_bound})

# Script tests: tests/<subsystem>/scripts/<name>.vbs|.js becomes the test
# script.<subsystem>.<name>.vbs|.js, run with the assertion kit of its language.
file(GLOB CORVANE_SCRIPT_TESTS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/*/scripts/*.vbs
     ${PROJECT_SOURCE_DIR}/tests/*/scripts/*.js)
foreach(script ${CORVANE_SCRIPT_TESTS})
  get_filename_component(ext ${script} LAST_EXT)
  file(RELATIVE_PATH name ${PROJECT_SOURCE_DIR}/tests ${script})
  string(REPLACE "/scripts/" "." name ${name})
  corvhost_winpath(kit ${PROJECT_SOURCE_DIR}/tests/scripts/kit${ext})
  corvhost_winpath(path ${script})
  add_test(NAME script.${name} COMMAND ${CORVHOST_RUN} --kit ${kit} ${path})
  set_tests_properties(script.${name} PROPERTIES TIMEOUT 120 LABELS script)
endforeach()

# Examples must keep running: each one is a test that passes when the
# script ends without an error.
file(GLOB CORVANE_EXAMPLES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/examples/*.vbs
     ${PROJECT_SOURCE_DIR}/examples/*.js)
foreach(script ${CORVANE_EXAMPLES})
  get_filename_component(name ${script} NAME)
  corvhost_winpath(path ${script})
  add_test(NAME example.${name} COMMAND ${CORVHOST_RUN} ${path})
  set_tests_properties(example.${name} PROPERTIES TIMEOUT 120 LABELS script)
endforeach()

# The host's own tests (tools/host/tests): exit codes, output and the error
# line, checked by expect.cmake.
#   corvhost_expect(<name> EXIT <code> [STDOUT_FILE <file>] [STDERR <regex>] ARGS <host args>...)
function(corvhost_expect name)
  cmake_parse_arguments(E "" "EXIT;STDOUT_FILE;STDERR" "ARGS" ${ARGN})
  set(checks -DEXIT=${E_EXIT})
  if(E_STDOUT_FILE)
    list(APPEND checks -DSTDOUT_FILE=${CORVHOST_DIR}/tests/${E_STDOUT_FILE})
  endif()
  if(E_STDERR)
    list(APPEND checks "-DSTDERR=${E_STDERR}")
  endif()
  add_test(NAME host.${name}
           COMMAND ${CMAKE_COMMAND} ${checks} -P ${CORVHOST_DIR}/expect.cmake --
                   ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:corvhost> ${E_ARGS})
  set_tests_properties(host.${name} PROPERTIES TIMEOUT 120 LABELS script)
endfunction()

corvhost_winpath(host_tests ${CORVHOST_DIR}/tests)
corvhost_winpath(kit_vbs ${PROJECT_SOURCE_DIR}/tests/scripts/kit.vbs)
corvhost_winpath(kit_js ${PROJECT_SOURCE_DIR}/tests/scripts/kit.js)

# A failed check fails the test (WILL_FAIL), and says which check failed.
add_test(NAME host.failed_check_fails
         COMMAND ${CORVHOST_RUN} --kit ${kit_vbs} ${host_tests}\\failing.vbs)
set_tests_properties(host.failed_check_fails PROPERTIES WILL_FAIL TRUE TIMEOUT 120 LABELS script)
corvhost_expect(failed_check_message EXIT 1
  STDERR "FAIL: deliberately wrong: expected \"AC\", got \"AB\""
  ARGS --timeout ${corvhost_bound} --kit ${kit_vbs} ${host_tests}\\failing.vbs)
corvhost_expect(no_checks_fails EXIT 1 STDERR "FAIL: kit: the script made no checks"
  ARGS --timeout ${corvhost_bound} --kit ${kit_vbs} ${host_tests}\\nochecks.vbs)

# Uncaught errors: file(line,col), the code, the description and the source.
corvhost_expect(uncaught_error_vbs EXIT 1
  STDERR "uncaught\\.vbs\\(5,3\\): error 0x80040001: Index out of bounds\\. \\[Corvane\\.ByteArray\\]"
  ARGS --timeout ${corvhost_bound} ${host_tests}\\uncaught.vbs)
corvhost_expect(uncaught_error_js EXIT 1
  STDERR "uncaught\\.js\\(4,5\\): error 0x80040001: Index out of bounds\\. \\[Corvane\\.ByteArray\\]"
  ARGS --timeout ${corvhost_bound} ${host_tests}\\uncaught.js)
corvhost_expect(syntax_error_js EXIT 1
  STDERR "syntax\\.js\\(3,9\\): error 0x800A03EA: Syntax error"
  ARGS --timeout ${corvhost_bound} ${host_tests}\\syntax.js)

# The WScript object: checks inside the scripts, output compared exactly.
corvhost_expect(wscript_vbs EXIT 0 STDOUT_FILE wscript.vbs.out STDERR "^to stderr$"
  ARGS --timeout ${corvhost_bound} --kit ${kit_vbs} ${host_tests}\\wscript.vbs "one two" 2)
corvhost_expect(wscript_js EXIT 0 STDOUT_FILE wscript.js.out
  ARGS --timeout ${corvhost_bound} --kit ${kit_js} ${host_tests}\\wscript.js "one two" 2)
corvhost_expect(quit_code EXIT 7 STDOUT_FILE quit.out ARGS --timeout ${corvhost_bound} ${host_tests}\\quit.vbs)
corvhost_expect(timeout EXIT 3 STDERR "loop\\.vbs: error: the script did not finish within 1 seconds"
  ARGS --timeout 1 ${host_tests}\\loop.vbs)
