# Header-only libraries (glm, nlohmann-json, stb, CLI11) for the web build, taken from the host's Debian
# packages. The trap: emscripten's toolchain re-roots every find_* into its own sysroot, and putting
# all of /usr/include on the path would pull glibc's headers over emscripten's libc. So only the
# library folders are linked into one include directory of the build tree.
set(_fl_host_include ${CMAKE_BINARY_DIR}/host-include)
file(MAKE_DIRECTORY ${_fl_host_include})
foreach(_lib glm nlohmann stb CLI)
  if(NOT EXISTS /usr/include/${_lib})
    message(FATAL_ERROR "web build: /usr/include/${_lib} is missing (scripts/setup installs it)")
  endif()
  if(NOT EXISTS ${_fl_host_include}/${_lib})
    file(CREATE_LINK /usr/include/${_lib} ${_fl_host_include}/${_lib} SYMBOLIC)
  endif()
endforeach()

add_library(glm::glm INTERFACE IMPORTED)
target_include_directories(glm::glm SYSTEM INTERFACE ${_fl_host_include})
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json SYSTEM INTERFACE ${_fl_host_include})
add_library(CLI11::CLI11 INTERFACE IMPORTED)
target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${_fl_host_include})
set(STB_INCLUDE_DIR ${_fl_host_include}/stb CACHE PATH "stb headers" FORCE)

# libc++ 13 keeps the coroutine header under experimental/ and warns that it is deprecated; the
# platform's coroutine shim picks it on purpose.
list(APPEND FISTLANE_WARNINGS -Wno-deprecated-experimental-coroutine)
