# The type library: widl compiles src/resources/Corvane.idl into a library,
# a C++ header and the GUID definitions. Outputs:
#   CORVANE_GEN_DIR   folder with Corvane.h, Corvane_i.c and Corvane.tlb
#   target corvane_typelib
set(CORVANE_GEN_DIR ${CMAKE_BINARY_DIR}/gen)
file(MAKE_DIRECTORY ${CORVANE_GEN_DIR})
set(CORVANE_IDL ${PROJECT_SOURCE_DIR}/src/resources/Corvane.idl)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(_widl_arch --win64)
  set(_stdole_dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
else()
  set(_widl_arch --win32)
  set(_stdole_dir /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
endif()
add_custom_command(
  OUTPUT ${CORVANE_GEN_DIR}/Corvane.tlb
  COMMAND ${CORVANE_TRIPLET}-widl -I /usr/include/wine/wine/windows -L ${_stdole_dir} ${_widl_arch}
          -t -T ${CORVANE_GEN_DIR}/Corvane.tlb ${CORVANE_IDL}
  DEPENDS ${CORVANE_IDL}
  COMMENT "Compiling the type library")
# The header pass sees enumeration-typed parameters as LONG (see the IDL).
add_custom_command(
  OUTPUT ${CORVANE_GEN_DIR}/Corvane.h ${CORVANE_GEN_DIR}/Corvane_i.c
  COMMAND ${CORVANE_TRIPLET}-widl -I /usr/include/wine/wine/windows -L ${_stdole_dir} ${_widl_arch}
          -DCORVANE_HEADER
          -h -H ${CORVANE_GEN_DIR}/Corvane.h
          -u -U ${CORVANE_GEN_DIR}/Corvane_i.c
          ${CORVANE_IDL}
  DEPENDS ${CORVANE_IDL}
  COMMENT "Compiling the C++ header of the type library")
add_custom_target(corvane_typelib DEPENDS ${CORVANE_GEN_DIR}/Corvane.tlb ${CORVANE_GEN_DIR}/Corvane.h)
