# Checks of the built DLLs that run outside com_tests (included by
# cmake/typelib.cmake in the x64 build, which builds the x86 DLL too, see
# cmake/wine-tests.cmake).
foreach(arch x64 x86)
  add_test(NAME typelib_text_${arch}
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_typelib_text.sh $<TARGET_FILE:tlbfix>
                   ${CORVANE_BUILD_ROOT}/${arch}/Corvane.dll
                   ${CMAKE_CURRENT_LIST_DIR}/Corvane.${arch}.txt
                   ${CMAKE_BINARY_DIR}/typelib_text_${arch}.txt)
  set_tests_properties(typelib_text_${arch} PROPERTIES TIMEOUT 60 LABELS resources)
endforeach()

add_test(NAME dll_binaries
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_binaries.sh ${CORVANE_BUILD_ROOT})
set_tests_properties(dll_binaries PROPERTIES TIMEOUT 60 LABELS resources)
