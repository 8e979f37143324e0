# Unit tests of the framework on real files, windows and message boxes of the prefix.
trivalen_add_test_936(framework_base framework/PathTest.cpp framework/LongPathTest.cpp framework/StringsTest.cpp
                      framework/WindowTest.cpp framework/AppTest.cpp)

trivalen_add_test(framework_exception OWN_MAIN SOURCES framework/ExceptionTest.cpp LIBS gui_main)
