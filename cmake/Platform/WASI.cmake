# For CMake releases that know no WASI platform (newer ones take their own),
# through toolchain-wasi.cmake. A WASI module is linked statically.
set_property(GLOBAL PROPERTY TARGET_SUPPORTS_SHARED_LIBS FALSE)
