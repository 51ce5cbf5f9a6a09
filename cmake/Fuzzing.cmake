# The fuzz build: coverage for libFuzzer and ASan+UBSan on everything, so that
# the targets in fuzz/ find faults anywhere in the core. Clang only.
if(VARNIX_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "VARNIX_BUILD_FUZZ needs clang (CXX=clang++)")
  endif()
  if(NOT VARNIX_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VARNIX_BUILD_FUZZ brings its own sanitizers: leave VARNIX_SANITIZE empty")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
