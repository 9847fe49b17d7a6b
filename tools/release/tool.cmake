# The release archive, dist/Corvane-<version>.zip (./dev dist builds the
# target "release"), and its tests: the archive's contents, and installing,
# using and removing it in a fresh Wine prefix, for all users and for the
# current user. The x86 DLL comes from the x86 build (see ./dev). All of it
# belongs to the x64 build, whose tests cover both DLLs.

# The type library of Corvane 2.0 (version 1.0), for this build's platform:
# tests register it from another folder, as a machine that had 2.0 has it.
# Found beside the test programs, in fixtures/.
set(CORVANE_OLD_TLB ${CMAKE_BINARY_DIR}/fixtures/Corvane-2.0.tlb)
add_custom_command(
  OUTPUT ${CORVANE_OLD_TLB}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fixtures
  COMMAND ${_widl} -t -T ${CORVANE_OLD_TLB} ${PROJECT_SOURCE_DIR}/tests/release/fixtures/Corvane-2.0.idl
  DEPENDS ${PROJECT_SOURCE_DIR}/tests/release/fixtures/Corvane-2.0.idl
  COMMENT "Compiling the type library of Corvane 2.0 (test fixture)")
add_custom_target(corvane_old_typelib ALL DEPENDS ${CORVANE_OLD_TLB})

if(NOT CORVANE_ARCH STREQUAL "x64")
  return()
endif()

set(CORVANE_RELEASE_NAME Corvane-${PROJECT_VERSION}.zip)
add_custom_target(release
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/pack.sh ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}
          ${PROJECT_SOURCE_DIR}/dist ${PROJECT_SOURCE_DIR}/dist/${CORVANE_RELEASE_NAME}
  DEPENDS Corvane VERBATIM)

# The tests pack an archive of their own from the same DLLs.
set(release_tests ${PROJECT_SOURCE_DIR}/tests/release)
set(release_work ${CMAKE_BINARY_DIR}/release-test)
add_test(NAME release.pack
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/pack.sh ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}
                 ${PROJECT_SOURCE_DIR}/dist ${release_work}/${CORVANE_RELEASE_NAME})
set_tests_properties(release.pack PROPERTIES TIMEOUT 120 LABELS release
                     FIXTURES_SETUP release_archive)
add_test(NAME release.contents
         COMMAND bash ${release_tests}/check_archive.sh ${release_work}/${CORVANE_RELEASE_NAME}
                 ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(release.contents PROPERTIES TIMEOUT 120 LABELS release
                     FIXTURES_REQUIRED release_archive)
# Each round trip makes a Wine prefix of its own (about 10 s on an idle
# machine, minutes on a busy one) and removes it when it passes.
foreach(scope machine user)
  add_test(NAME release.install_${scope}
           COMMAND bash ${release_tests}/roundtrip.sh ${PROJECT_SOURCE_DIR}
                   ${release_work}/${CORVANE_RELEASE_NAME} ${release_work}/${scope} ${scope}
                   $<TARGET_FILE:keepalive>)
  set_tests_properties(release.install_${scope} PROPERTIES TIMEOUT 900 LABELS release
                       FIXTURES_REQUIRED release_archive)
endforeach()
