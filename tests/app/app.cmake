# The application: its command line's switches, what its runs load, and the restart that its window asks for.
# The window-less runs and the restarts they leave work for are in runs.cmake (the 32-bit tree runs both
# executables).
trivalen_add_test_936(app_commandline app/CommandLineTest.cpp ${CMAKE_SOURCE_DIR}/app/AppCommandLineInfo.cpp)

# The modules that runs of the executable load, for each width by a test program of that width: a debugger must be
# as wide as the program it debugs.
trivalen_add_test(app_modules SOURCES app/ModulesTest.cpp LOCKS pending)

# Answers Yes to the restart question of trivalen.exe itself. The restart ends every Wine process of the
# prefix that has a window and carries out WININIT.INI, so nothing else may run meanwhile.
trivalen_add_test(app_restart_window SOURCES app/RestartTest.cpp LIBS guidriver
                  LOCKS "pending;settings;wininit" PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)
