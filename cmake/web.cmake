# The web build (emcmake cmake, see scripts/web.sh): the emulated PC, MCGA,
# the programs and the web backend compiled to WebAssembly. None of the
# native backends, recorders, tools or benchmarks: their libraries are not
# there for the browser.
foreach(option SCALER_WINDOW SCALER_RECORDERS SCALER_TOOLS SCALER_BENCH SCALER_FUZZ SCALER_SANITIZE
       SCALER_TERMINAL)
  set(${option} OFF CACHE BOOL "not in the web build" FORCE)
endforeach()

# WebAssembly's SIMD, and SSE2's intrinsics mapped onto it: the scaled
# draw's SSE2 kernel runs in the browser too.
add_compile_options(-msimd128 -msse2)

# The run-time ends a program by throwing (platform/runtime.h).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)
# clang's -Wconversion also warns of sign changes, which GCC's leaves out.
add_compile_options(-Wno-sign-conversion)

# zlib stands in with the few calls the font reader makes (cmake/web/FindZLIB.cmake).
list(PREPEND CMAKE_MODULE_PATH ${CMAKE_CURRENT_LIST_DIR}/web)
