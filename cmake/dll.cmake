# Corvane.dll for the target architecture, built into the build folder
# (build/<arch>/Corvane.dll); `cmake --install` copies it to dist/<arch>/.
include(cmake/typelib.cmake)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(CORVANE_ARCH x64)
else()
  set(CORVANE_ARCH x86)
endif()
include(cmake/libdeflate.cmake)

# Everything a Windows-side program links against: the portable code, the
# generated GUIDs and the Windows libraries. The DLL and the Wine-side tests
# share it, so tests exercise the objects' own code.
file(GLOB CORVANE_WIN_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/*.cpp)
list(FILTER CORVANE_WIN_SOURCES EXCLUDE REGEX "/frame/exports\\.cpp$")
add_library(corvane_core STATIC ${CORVANE_WIN_SOURCES} ${CORVANE_PORTABLE_SOURCES}
            ${CORVANE_GEN_DIR}/Corvane_i.c)
add_dependencies(corvane_core corvane_typelib)
target_include_directories(corvane_core PUBLIC ${PROJECT_SOURCE_DIR}/src ${CORVANE_GEN_DIR})
target_compile_definitions(corvane_core PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX
                           _WIN32_WINNT=0x0601)
target_link_libraries(corvane_core PUBLIC libdeflate z oleaut32 ole32 uuid advapi32 bcrypt)
# The objects load their type information from the image that holds them:
# every program that links them embeds the type library.
set(CORVANE_TYPELIB_RC ${PROJECT_SOURCE_DIR}/src/resources/TypeLibrary.rc)
target_sources(corvane_core INTERFACE ${CORVANE_TYPELIB_RC})
set_source_files_properties(${CORVANE_TYPELIB_RC} PROPERTIES
  OBJECT_DEPENDS "${CORVANE_GEN_DIR}/Corvane.tlb")

# The version resource takes the project's version.
configure_file(${PROJECT_SOURCE_DIR}/src/resources/version.h.in ${CORVANE_GEN_DIR}/version.h @ONLY)
# windres reports no header dependencies: a new version rebuilds the resource.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/resources/Corvane.rc PROPERTIES
  OBJECT_DEPENDS "${CORVANE_GEN_DIR}/version.h")

add_library(Corvane SHARED
  ${PROJECT_SOURCE_DIR}/src/frame/exports.cpp
  ${PROJECT_SOURCE_DIR}/src/resources/Corvane.rc
  ${PROJECT_SOURCE_DIR}/src/resources/Corvane.def)
set_target_properties(Corvane PROPERTIES PREFIX "" OUTPUT_NAME Corvane)
target_link_libraries(Corvane PRIVATE -Wl,--whole-archive corvane_core -Wl,--no-whole-archive)
target_link_options(Corvane PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--enable-stdcall-fixup)
# The same sources give the same bytes in any folder at any time: no link
# time in the headers and the export table (the linker writes 0), and a fixed
# preferred address instead of one derived from the output's path (the DLL
# is relocatable wherever Windows loads it).
if(CORVANE_ARCH STREQUAL "x64")
  set(CORVANE_IMAGE_BASE 0x180000000)
else()
  set(CORVANE_IMAGE_BASE 0x10000000)
endif()
target_link_options(Corvane PRIVATE -Wl,--no-insert-timestamp -Wl,--image-base=${CORVANE_IMAGE_BASE})
# The link map names every library the DLL takes code from; the build fails
# when one of them has no notice in tools/release/notices/ (the release's
# THIRD-PARTY-NOTICES.txt is written from the same map).
set(CORVANE_LINK_MAP ${CMAKE_BINARY_DIR}/Corvane.map)
target_link_options(Corvane PRIVATE -Wl,-Map=${CORVANE_LINK_MAP})
add_custom_command(TARGET Corvane POST_BUILD
  COMMAND bash ${PROJECT_SOURCE_DIR}/tools/release/notices.sh check ${CORVANE_LINK_MAP}
  VERBATIM)
target_include_directories(Corvane PRIVATE ${CORVANE_GEN_DIR} ${PROJECT_SOURCE_DIR}/src/resources)
install(FILES $<TARGET_FILE:Corvane> DESTINATION ${CORVANE_ARCH})
