# Builds everything (plug-in, host programs, tests) with the sanitizers in
# QZD470_SANITIZE, e.g. "address,undefined" or "thread". The plug-in must be
# instrumented like the host program that loads it, so the flags apply to
# every target. Any report ends the program, so that a test fails on it.

set(QZD470_SANITIZE "" CACHE STRING
  "Sanitizers to build with, as -fsanitize takes them (empty: none)")

# The fuzz targets: clang's libFuzzer, with coverage instrumentation of all
# the code they reach, and ASan and UBSan unless other sanitizers are named.
option(QZD470_BUILD_FUZZERS "Build the libFuzzer targets (clang only)" OFF)
if(QZD470_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "the fuzz targets need clang: configure with CXX=clang++")
  endif()
  if(NOT QZD470_SANITIZE)
    set(QZD470_SANITIZE address,undefined)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

if(QZD470_SANITIZE)
  add_compile_options(-fsanitize=${QZD470_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${QZD470_SANITIZE})
endif()

# The runtime libraries that a sanitized plug-in links besides the system
# runtime.
set(QZD470_SANITIZER_RUNTIMES "")
if(QZD470_SANITIZE MATCHES "address")
  list(APPEND QZD470_SANITIZER_RUNTIMES "libasan.so.*")
endif()
if(QZD470_SANITIZE MATCHES "undefined")
  list(APPEND QZD470_SANITIZER_RUNTIMES "libubsan.so.*")
endif()
if(QZD470_SANITIZE MATCHES "thread")
  list(APPEND QZD470_SANITIZER_RUNTIMES "libtsan.so.*")
endif()
