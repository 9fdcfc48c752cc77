# Cross-compiling for Windows with Debian's mingw-w64 (posix thread model: the
# win32 one of GCC 12 has no std::thread), for the architecture the including
# file names in mingw_arch (x86_64 or i686). The programs and tests run under
# Wine, so CTest can run the Windows tests on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${mingw_arch})

set(mingw_triplet ${mingw_arch}-w64-mingw32)
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
# The cross pkg-config reads only the Windows .pc files (those under
# CMAKE_PREFIX_PATH and the cross compiler's own), never the build machine's.
set(PKG_CONFIG_EXECUTABLE ${mingw_triplet}-pkg-config CACHE FILEPATH "pkg-config for Windows libraries")

# Libraries and headers come from the roots given in CMAKE_FIND_ROOT_PATH (the
# cross-built libraries) and the cross compiler's own; programs from the
# build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Wine runs them, through a wrapper that keeps a wine server warm between runs,
# in a prefix of the build's own: Debian's wine64 loader and a 64-bit prefix
# for x86_64, the 32-bit loader (wine32) and a 32-bit prefix for i686.
if(mingw_arch STREQUAL "i686")
  set(wine_loader wine)
  set(wine_arch win32)
else()
  set(wine_loader wine64)
  set(wine_arch win64)
endif()
find_program(PINDLEWICK_WINE NAMES ${wine_loader} PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
find_program(PINDLEWICK_WINESERVER NAMES wineserver PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(PINDLEWICK_WINE AND PINDLEWICK_WINESERVER)
  set(PINDLEWICK_WINE_PREFIX "${CMAKE_BINARY_DIR}/wine" CACHE PATH
      "Wine prefix the Windows programs and tests run in")
  set(PINDLEWICK_WINE_ARCH ${wine_arch} CACHE STRING "WINEARCH of the Wine prefixes the build makes")
  set(CMAKE_CROSSCOMPILING_EMULATOR env WINEPREFIX=${PINDLEWICK_WINE_PREFIX} WINEARCH=${PINDLEWICK_WINE_ARCH}
      ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${PINDLEWICK_WINESERVER} ${PINDLEWICK_WINE})
endif()
