# The release, dist/Corvane-<version>.zip and .msi with SHA256SUMS (./dev
# dist runs dist.sh, as the target "release" does), and its tests: the
# archive's contents; installing, upgrading, using and removing it in fresh
# Wine prefixes, with the scripts for all users and for the current user and
# with the MSI; signing. The x86 DLL comes from the x86 build (see ./dev).
# All of it belongs to the x64 build, whose tests cover both DLLs, but for
# the 2.0 type library and regdump, which each build makes for its bitness.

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

# Writes what the DLL of this bitness registers as the MSI's registry
# entries (run by the x64 build's package step, see msi.sh).
add_executable(regdump ${CMAKE_CURRENT_LIST_DIR}/regdump.cpp)
target_compile_definitions(regdump PRIVATE UNICODE _UNICODE)
target_include_directories(regdump PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(regdump PRIVATE advapi32 ole32 oleaut32)
target_link_options(regdump PRIVATE -municode -static)

if(NOT CORVANE_ARCH STREQUAL "x64")
  return()
endif()

# Holds a file open and registers a type library for the tests.
add_executable(testaid ${CMAKE_CURRENT_LIST_DIR}/testaid.cpp)
target_compile_definitions(testaid PRIVATE UNICODE _UNICODE)
target_include_directories(testaid PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(testaid PRIVATE oleaut32)
target_link_options(testaid PRIVATE -municode -static)

set(CORVANE_RELEASE_NAME Corvane-${PROJECT_VERSION}.zip)
add_custom_target(release
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dist.sh ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}
          ${CMAKE_BINARY_DIR}/.. ${PROJECT_SOURCE_DIR}/dist
  DEPENDS Corvane regdump VERBATIM)

# The tests make a release of their own from the same DLLs (archive, MSI,
# SHA256SUMS), and an MSI of the same product with a lower version for the
# upgrade.
set(release_tests ${PROJECT_SOURCE_DIR}/tests/release)
set(release_work ${CMAKE_BINARY_DIR}/release-test)
set(release_old_version 2.0.3.0)
add_test(NAME release.pack
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dist.sh ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/.. ${release_work})
add_test(NAME release.pack_older
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/dist.sh ${release_old_version} ${PROJECT_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/.. ${release_work}/older)
set_tests_properties(release.pack release.pack_older PROPERTIES TIMEOUT 300 LABELS release
                     FIXTURES_SETUP release_archive)
add_test(NAME release.contents
         COMMAND bash ${release_tests}/check_archive.sh ${release_work}/${CORVANE_RELEASE_NAME}
                 ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
set_tests_properties(release.contents PROPERTIES TIMEOUT 120 LABELS release
                     FIXTURES_REQUIRED release_archive)
add_test(NAME release.msi
         COMMAND bash ${release_tests}/msi_roundtrip.sh ${PROJECT_SOURCE_DIR}
                 ${release_work}/Corvane-${PROJECT_VERSION}.msi
                 ${release_work}/older/Corvane-${release_old_version}.msi ${release_old_version}
                 ${release_work}/msi $<TARGET_FILE:keepalive>)
set_tests_properties(release.msi PROPERTIES TIMEOUT 900 LABELS release
                     FIXTURES_REQUIRED release_archive SKIP_RETURN_CODE 77)
add_test(NAME release.sign
         COMMAND bash ${release_tests}/sign.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/..
                 ${PROJECT_VERSION} ${release_work}/sign ${release_work}/${CORVANE_RELEASE_NAME})
set_tests_properties(release.sign PROPERTIES TIMEOUT 300 LABELS release
                     FIXTURES_REQUIRED release_archive SKIP_RETURN_CODE 77)
# The same commit in another folder builds the same DLLs, archive and MSI:
# two more builds of both DLLs (a quarter of an hour on a busy machine), so
# labelled long (CORVANE_LONG=1 runs it; not under the x86 emulator, where
# the x86 tree's tests run, as this one belongs to the x64 tree).
add_test(NAME release.reproducible
         COMMAND bash ${release_tests}/reproducible.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR}/..
                 ${PROJECT_VERSION} ${release_work} ${release_work}/reproducible)
set_tests_properties(release.reproducible PROPERTIES TIMEOUT 3600 LABELS "release;long"
                     FIXTURES_REQUIRED release_archive SKIP_RETURN_CODE 77)
# Each round trip makes a Wine prefix of its own (about 10 s on an idle
# machine, minutes on a busy one) and removes it when it passes.
foreach(scope machine user user_unicode)
  add_test(NAME release.install_${scope}
           COMMAND bash ${release_tests}/roundtrip.sh ${PROJECT_SOURCE_DIR}
                   ${release_work}/${CORVANE_RELEASE_NAME} ${release_work}/${scope} ${scope}
                   $<TARGET_FILE:keepalive> $<TARGET_FILE:testaid>)
  set_tests_properties(release.install_${scope} PROPERTIES TIMEOUT 900 LABELS release
                       FIXTURES_REQUIRED release_archive)
endforeach()
