# The type library. widl compiles src/resources/Corvane.idl into a library,
# a C++ header and the GUID definitions; tools/tlbfix, run under Wine,
# completes the library with what widl cannot write (module constants, help
# strings of enumeration constants, non-ASCII help strings, floating-point
# defaults: src/resources/Corvane.tlbextra) and writes static assertions that
# bind the header to the completed library. Outputs:
#   CORVANE_GEN_DIR   folder with Corvane.h, Corvane_i.c and Corvane.tlb (the
#                     completed library that Corvane.rc embeds)
#   target corvane_typelib
# The x64 build builds tlbfix; the x86 build runs the x64 build's tlbfix
# (CORVANE_TOOLS_DIR) with the 32-bit stdole2.tlb (CORVANE_STDOLE32).
set(CORVANE_GEN_DIR ${CMAKE_BINARY_DIR}/gen)
file(MAKE_DIRECTORY ${CORVANE_GEN_DIR})
set(CORVANE_IDL ${PROJECT_SOURCE_DIR}/src/resources/Corvane.idl)
set(CORVANE_TLBEXTRA ${PROJECT_SOURCE_DIR}/src/resources/Corvane.tlbextra)
set(_stdole64_dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(_widl_arch --win64)
  set(_stdole ${_stdole64_dir}/stdole2.tlb)
else()
  set(_widl_arch --win32)
  if(NOT CORVANE_STDOLE32 OR NOT CORVANE_TOOLS_DIR)
    message(FATAL_ERROR "the x86 build needs CORVANE_STDOLE32 and CORVANE_TOOLS_DIR (see ./dev)")
  endif()
  set(_stdole ${CORVANE_STDOLE32})
endif()
set(_widl ${CORVANE_TRIPLET}-widl -I /usr/include/wine/wine/windows -L ${_stdole64_dir} ${_widl_arch})

add_custom_command(
  OUTPUT ${CORVANE_GEN_DIR}/Corvane.widl.tlb
  COMMAND ${_widl} -t -T ${CORVANE_GEN_DIR}/Corvane.widl.tlb ${CORVANE_IDL}
  DEPENDS ${CORVANE_IDL}
  COMMENT "Compiling the type library")
# The header pass sees enumeration-typed parameters as LONG (see the IDL).
add_custom_command(
  OUTPUT ${CORVANE_GEN_DIR}/Corvane.h ${CORVANE_GEN_DIR}/Corvane_i.c
  COMMAND ${_widl} -DCORVANE_HEADER
          -h -H ${CORVANE_GEN_DIR}/Corvane.h
          -u -U ${CORVANE_GEN_DIR}/Corvane_i.c
          ${CORVANE_IDL}
  DEPENDS ${CORVANE_IDL}
  COMMENT "Compiling the C++ header of the type library")

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  file(GLOB _tlbfix_sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/tlbfix/*.cpp)
  add_executable(tlbfix ${_tlbfix_sources})
  target_compile_definitions(tlbfix PRIVATE UNICODE _UNICODE)
  target_link_libraries(tlbfix PRIVATE oleaut32 ole32 uuid)
  target_link_options(tlbfix PRIVATE -static)
  target_include_directories(tlbfix PRIVATE ${PROJECT_SOURCE_DIR}/src)
  set(CORVANE_TLBFIX $<TARGET_FILE:tlbfix>)
  set(_tlbfix_depends tlbfix)
else()
  set(CORVANE_TLBFIX ${CORVANE_TOOLS_DIR}/tlbfix.exe)
  set(_tlbfix_depends ${CORVANE_TLBFIX})
endif()

# Runs tlbfix under Wine, its output into a log file (see run.sh).
set(_tlbfix_log ${CORVANE_GEN_DIR}/tlbfix.log)
set(_run_tlbfix sh ${PROJECT_SOURCE_DIR}/tools/tlbfix/run.sh ${_tlbfix_log} ${CORVANE_TLBFIX})

add_custom_command(
  OUTPUT ${CORVANE_GEN_DIR}/Corvane.tlb
  COMMAND ${_run_tlbfix} complete ${CORVANE_GEN_DIR}/Corvane.widl.tlb ${CORVANE_IDL}
          ${CORVANE_TLBEXTRA} ${_stdole} ${CORVANE_GEN_DIR}/Corvane.tlb
  DEPENDS ${CORVANE_GEN_DIR}/Corvane.widl.tlb ${CORVANE_IDL} ${CORVANE_TLBEXTRA} ${_tlbfix_depends}
  COMMENT "Completing the type library"
  VERBATIM)

# Static assertions: widl's header (compiled as C, where the vtables are
# structures) must agree with the completed library.
add_custom_command(
  OUTPUT ${CORVANE_GEN_DIR}/Corvane_guard.c
  COMMAND ${_run_tlbfix} guard ${CORVANE_GEN_DIR}/Corvane.tlb ${CORVANE_GEN_DIR}/Corvane_guard.c
  DEPENDS ${CORVANE_GEN_DIR}/Corvane.tlb ${CORVANE_GEN_DIR}/Corvane.h ${_tlbfix_depends}
  COMMENT "Writing the header guard of the type library"
  VERBATIM)
add_library(corvane_typelib_guard OBJECT ${CORVANE_GEN_DIR}/Corvane_guard.c)
target_include_directories(corvane_typelib_guard PRIVATE ${CORVANE_GEN_DIR})

add_custom_target(corvane_typelib DEPENDS ${CORVANE_GEN_DIR}/Corvane.tlb ${CORVANE_GEN_DIR}/Corvane.h)
add_dependencies(corvane_typelib corvane_typelib_guard)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  include(${PROJECT_SOURCE_DIR}/tests/resources/checks.cmake)
endif()
