# childproc.exe: a small child process for tests of process creation. It is
# built next to com_tests.exe, where the tests look for it.
add_executable(childproc ${PROJECT_SOURCE_DIR}/tools/childproc/childproc.cpp)
target_compile_definitions(childproc PRIVATE UNICODE _UNICODE)
target_include_directories(childproc PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_options(childproc PRIVATE -static -municode)
target_link_libraries(childproc PRIVATE ole32 oleaut32 uuid)
set_target_properties(childproc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
add_dependencies(com_tests childproc)
