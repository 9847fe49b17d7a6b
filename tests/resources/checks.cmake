# Checks of the built DLLs that run outside com_tests.
