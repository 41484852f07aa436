# Cross toolchain for Windows with MinGW-w64 (posix threads).
# OMBI_ARCH selects the target: i686 (the shipped 32-bit build, default) or x86_64.
if(NOT OMBI_ARCH)
  set(OMBI_ARCH "$ENV{OMBI_ARCH}")
endif()
if(NOT OMBI_ARCH)
  set(OMBI_ARCH i686)
endif()
set(OMBI_ARCH "${OMBI_ARCH}" CACHE STRING "Target architecture: i686 or x86_64")
# try_compile projects re-read this file; hand the choice on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES OMBI_ARCH OMBI_DEPS_PREFIX)

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${OMBI_ARCH})
set(OMBI_TRIPLE ${OMBI_ARCH}-w64-mingw32)

set(CMAKE_C_COMPILER   ${OMBI_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OMBI_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${OMBI_TRIPLE}-windres)
set(CMAKE_AR           /usr/bin/${OMBI_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${OMBI_TRIPLE}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${OMBI_TRIPLE})
if(OMBI_DEPS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${OMBI_DEPS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
