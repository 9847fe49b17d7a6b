# The benchmark program: ./dev bench builds and runs it under Wine.
add_executable(corvbench ${PROJECT_SOURCE_DIR}/tools/bench/bench.cpp
               ${PROJECT_SOURCE_DIR}/tools/bench/compression_rows.cpp
               ${PROJECT_SOURCE_DIR}/tools/bench/rows.cpp)
target_include_directories(corvbench PRIVATE ${PROJECT_SOURCE_DIR}/tools/bench)
target_link_libraries(corvbench PRIVATE corvane_core psapi z)
target_link_options(corvbench PRIVATE -static)
add_dependencies(corvbench Corvane)
