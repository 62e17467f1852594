# The image loader's libFuzzer target; included from fuzz/CMakeLists.txt (seed corpus: fuzz/corpus-image/).
add_executable(fuzz_image_loader ${CMAKE_CURRENT_LIST_DIR}/image_loader_fuzz.cpp)
target_link_libraries(fuzz_image_loader PRIVATE fistlane_services)
target_link_options(fuzz_image_loader PRIVATE -fsanitize=fuzzer)
