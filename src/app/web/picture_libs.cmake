# zlib, libpng and libjpeg-turbo for the web build's replayer, compiled from Debian's own sources
# (scripts/lib/debian-sources.sh unpacks them into build-deps/src/), so that a journal that picked a
# gallery file decodes it with the code the desktop links and replays to the desktop's trace.
# Defines fistlane_picture_libs (an interface target: the three libraries and their headers).
set(_deps ${CMAKE_SOURCE_DIR}/build-deps/src)
foreach(_d zlib libpng libjpeg-turbo)
  if(NOT EXISTS ${_deps}/${_d}/.unpacked)
    message(FATAL_ERROR "web build: ${_deps}/${_d} is missing: run scripts/lib/debian-sources.sh (scripts/setup does)")
  endif()
endforeach()

set(_z ${_deps}/zlib)
add_library(fistlane_wasm_zlib STATIC
  ${_z}/adler32.c ${_z}/compress.c ${_z}/crc32.c ${_z}/deflate.c ${_z}/infback.c ${_z}/inffast.c
  ${_z}/inflate.c ${_z}/inftrees.c ${_z}/trees.c ${_z}/uncompr.c ${_z}/zutil.c)
target_include_directories(fistlane_wasm_zlib SYSTEM PUBLIC ${_z})
target_compile_options(fistlane_wasm_zlib PRIVATE -w)

set(_p ${_deps}/libpng)
configure_file(${_p}/scripts/pnglibconf.h.prebuilt ${CMAKE_CURRENT_BINARY_DIR}/png/pnglibconf.h COPYONLY)
add_library(fistlane_wasm_png STATIC
  ${_p}/png.c ${_p}/pngerror.c ${_p}/pngget.c ${_p}/pngmem.c ${_p}/pngpread.c ${_p}/pngread.c ${_p}/pngrio.c
  ${_p}/pngrtran.c ${_p}/pngrutil.c ${_p}/pngset.c ${_p}/pngtrans.c ${_p}/pngwio.c ${_p}/pngwrite.c
  ${_p}/pngwtran.c ${_p}/pngwutil.c)
target_include_directories(fistlane_wasm_png SYSTEM PUBLIC ${_p} ${CMAKE_CURRENT_BINARY_DIR}/png)
target_link_libraries(fistlane_wasm_png PUBLIC fistlane_wasm_zlib)
target_compile_options(fistlane_wasm_png PRIVATE -w)
# Their files are not written to be compiled as one.
set_target_properties(fistlane_wasm_zlib fistlane_wasm_png PROPERTIES UNITY_BUILD OFF)

# libjpeg-turbo through its own build (it generates its configuration headers); no SIMD in wasm,
# which gives the same pixels (the SIMD paths are exact copies of the C ones). Its size check gets
# a wrong answer under this toolchain, so the size of size_t is given.
include(ExternalProject)
set(_j ${_deps}/libjpeg-turbo)
set(_jb ${CMAKE_CURRENT_BINARY_DIR}/libjpeg-turbo)
ExternalProject_Add(fistlane_wasm_jpeg_build
  SOURCE_DIR ${_j}
  BINARY_DIR ${_jb}
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE} -DCMAKE_BUILD_TYPE=Release -DWITH_SIMD=0
             -DENABLE_SHARED=0 -DWITH_TURBOJPEG=0 -DSIZE_T=4 -DHAVE_SIZE_T=TRUE -DCMAKE_C_FLAGS=-w
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${_jb} --target jpeg-static
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${_jb}/libjpeg.a)
add_library(fistlane_wasm_jpeg STATIC IMPORTED)
set_target_properties(fistlane_wasm_jpeg PROPERTIES IMPORTED_LOCATION ${_jb}/libjpeg.a)
add_dependencies(fistlane_wasm_jpeg fistlane_wasm_jpeg_build)
file(MAKE_DIRECTORY ${_jb})

add_library(fistlane_picture_libs INTERFACE)
target_include_directories(fistlane_picture_libs SYSTEM INTERFACE ${_j} ${_jb})
target_link_libraries(fistlane_picture_libs INTERFACE fistlane_wasm_png fistlane_wasm_jpeg)
