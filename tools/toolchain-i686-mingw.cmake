# Cross-compiles for 32-bit Windows with mingw-w64. The win32 thread model links no posix thread library, whose
# imports Windows 98/Me and 2000 lack.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TRIVALEN_MINGW i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TRIVALEN_MINGW}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TRIVALEN_MINGW}-g++-win32)
set(CMAKE_RC_COMPILER ${TRIVALEN_MINGW}-windres)
set(CMAKE_OBJDUMP ${TRIVALEN_MINGW}-objdump)

set(CMAKE_FIND_ROOT_PATH /usr/${TRIVALEN_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
