# The benchmark program, for both bitnesses: ./dev bench builds and runs it
# under Wine. Every tools/bench/*.cpp file is part of it; a file of rows
# registers its groups (see bench.h).
file(GLOB CORVBENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/bench/*.cpp)
# The folder-tree removal is the tests' own (tests/support/file_tree.cpp).
add_executable(corvbench ${CORVBENCH_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/file_tree.cpp)
target_include_directories(corvbench PRIVATE ${PROJECT_SOURCE_DIR}/tools/bench
                                             ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(corvbench PRIVATE corvane_core psapi z bcrypt)
target_link_options(corvbench PRIVATE -static)
add_dependencies(corvbench Corvane)

# One ZipArchive job in a process of its own (zipjob/zipjob.cpp), started by
# the zip rows that compare with Info-ZIP's programs under the same Wine.
add_executable(corvzipjob ${PROJECT_SOURCE_DIR}/tools/bench/zipjob/zipjob.cpp
                          ${PROJECT_SOURCE_DIR}/tools/bench/zip_corpus.cpp
                          ${PROJECT_SOURCE_DIR}/tools/bench/client.cpp
                          ${PROJECT_SOURCE_DIR}/tests/support/file_tree.cpp)
target_include_directories(corvzipjob PRIVATE ${PROJECT_SOURCE_DIR}/tools/bench
                                              ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(corvzipjob PRIVATE corvane_core)
target_link_options(corvzipjob PRIVATE -static -municode)
add_dependencies(corvbench corvzipjob)
