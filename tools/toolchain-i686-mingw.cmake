# Cross-compiles for 32-bit Windows with mingw-w64. The win32 thread model links no posix thread library, whose
# imports Windows 98/Me and 2000 lack.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TRIVALEN_MINGW i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
