# Checks of the built DLLs that run outside com_tests (included by
# cmake/typelib.cmake in the x64 build; the x86 DLL is built before the tests
# run, see ./dev).
foreach(arch x64 x86)
  add_test(NAME typelib_text_${arch}
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_typelib_text.sh $<TARGET_FILE:tlbfix>
                   ${PROJECT_SOURCE_DIR}/dist/${arch}/Corvane.dll
                   ${CMAKE_CURRENT_LIST_DIR}/Corvane.${arch}.txt
                   ${CMAKE_BINARY_DIR}/typelib_text_${arch}.txt)
  set_tests_properties(typelib_text_${arch} PROPERTIES TIMEOUT 60 LABELS resources)
endforeach()

add_test(NAME dll_binaries
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_binaries.sh ${PROJECT_SOURCE_DIR}/dist)
set_tests_properties(dll_binaries PROPERTIES TIMEOUT 60 LABELS resources)
