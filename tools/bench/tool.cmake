# The benchmark program, for both bitnesses: ./dev bench builds and runs it
# under Wine. Every tools/bench/*.cpp file is part of it; a file of rows
# registers its groups (see bench.h).
file(GLOB CORVBENCH_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tools/bench/*.cpp)
add_executable(corvbench ${CORVBENCH_SOURCES})
target_include_directories(corvbench PRIVATE ${PROJECT_SOURCE_DIR}/tools/bench)
target_link_libraries(corvbench PRIVATE corvane_core psapi z bcrypt shell32)
target_link_options(corvbench PRIVATE -static)
add_dependencies(corvbench Corvane)
