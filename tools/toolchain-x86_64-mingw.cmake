# Cross-compiles for 64-bit Windows with mingw-w64, with the 32-bit build's win32 thread model.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(TRIVALEN_MINGW x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw.cmake)
