# The modules that runs of the executable load, for each width by a test program of that width: a debugger must be
# as wide as the program it debugs.
trivalen_add_test(e2e_modules SOURCES e2e/ModulesTest.cpp LOCKS pending)
