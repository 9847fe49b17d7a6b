# libdeflate, linked statically into the DLL: built here with this build's
# compiler from Debian's source package, which ./dev setup fetches into
# build/libdeflate/src/ (its lib/ files, as its own makefile picks them for a
# static library with compression, zlib and gzip).
if(NOT CORVANE_LIBDEFLATE_SOURCE)
  file(GLOB CORVANE_LIBDEFLATE_SOURCE LIST_DIRECTORIES true
       ${CORVANE_BUILD_ROOT}/libdeflate/src/libdeflate-*/)
endif()
if(NOT EXISTS "${CORVANE_LIBDEFLATE_SOURCE}/libdeflate.h")
  message(FATAL_ERROR "no libdeflate source in ${CORVANE_BUILD_ROOT}/libdeflate/src: run ./dev setup")
endif()
set(_lib ${CORVANE_LIBDEFLATE_SOURCE}/lib)
add_library(libdeflate STATIC
  ${_lib}/deflate_decompress.c ${_lib}/utils.c ${_lib}/x86/cpu_features.c ${_lib}/arm/cpu_features.c
  ${_lib}/deflate_compress.c ${_lib}/adler32.c ${_lib}/zlib_decompress.c ${_lib}/zlib_compress.c
  ${_lib}/crc32.c ${_lib}/gzip_decompress.c ${_lib}/gzip_compress.c)
target_include_directories(libdeflate SYSTEM PUBLIC ${CORVANE_LIBDEFLATE_SOURCE})
target_compile_definitions(libdeflate PRIVATE _ANSI_SOURCE)
# Its own makefile's flags, not this project's warnings: it is not our code.
set_target_properties(libdeflate PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF OUTPUT_NAME deflate
  COMPILE_OPTIONS "-O2;-fomit-frame-pointer;-fvisibility=hidden")
