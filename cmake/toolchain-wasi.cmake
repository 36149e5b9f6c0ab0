# WebAssembly for WASI (preview 1) with Debian's clang++ (14 on Debian 12, 19
# on Debian 13, with its libclang-rt-<version>-dev-wasm32), lld's wasm-ld and
# wasi-libc, which Debian installs with /usr as its sysroot.
set(CMAKE_SYSTEM_NAME WASI)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
# cmake/Platform/WASI.cmake, for CMake releases without one.
list(APPEND CMAKE_MODULE_PATH "${CMAKE_CURRENT_LIST_DIR}")

set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
set(CMAKE_SYSROOT /usr)
# Debian has no C++ library for wasm32: the link fails if anything needs one.
set(CMAKE_EXE_LINKER_FLAGS_INIT -nostdlib++)

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
