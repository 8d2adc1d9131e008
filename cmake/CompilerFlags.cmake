# Flags shared by every target of the project.
add_library(zk_flags INTERFACE)
target_compile_options(zk_flags INTERFACE -Wall -Wextra)
if(ZKEFX_WERROR)
  target_compile_options(zk_flags INTERFACE -Werror)
endif()

# Floating-point expressions of the effects are evaluated exactly as written:
# no fused multiply-adds, no reassociation, in every build type and target.
add_compile_options(-ffp-contract=off -fno-fast-math -fno-associative-math)

if(ZKEFX_SANITIZE STREQUAL "address")
  # Thread-local variables in the initial-exec model, also in the module and the
  # plugins that hosts dlopen (a few bytes each): their blocks then sit in the
  # static TLS area. LeakSanitizer misreads the blocks glibc allocates on demand
  # for a dlopen'd library and can crash at exit (gcc 12's libsanitizer with
  # glibc 2.36). The platform library keeps the usual model (platform/CMakeLists.txt).
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined
                      -ftls-model=initial-exec)
  add_link_options(-fsanitize=address,undefined)
elseif(ZKEFX_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(ZKEFX_SANITIZE STREQUAL "fuzzer")
  # Everything is instrumented for libFuzzer's coverage; only the fuzz targets
  # link its driver (fuzz/CMakeLists.txt).
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZKEFX_SANITIZE=fuzzer needs clang (the fuzz preset sets it)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(NOT ZKEFX_SANITIZE STREQUAL "")
  message(FATAL_ERROR "ZKEFX_SANITIZE must be empty, address, thread or fuzzer")
endif()
