# The tests that need no simulated camera, also for builds without the
# simulator: the laws and frame layouts of the models (tests/laws) and the
# image algorithms (tests/algorithm, except the comparison with OpenCV, which
# has no i386 package beside the 64-bit one). The 32-bit x86 build runs them.
# GoogleTest is built from Debian's sources for the target architecture
# (CMakeLists.txt). An emulator (CMAKE_CROSSCOMPILING_EMULATOR, e.g.
# qemu-i386) runs them when given.
enable_testing()
file(GLOB EKR_PURE_LAWS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/laws/*.cpp)
add_executable(test_laws_pure ${EKR_PURE_LAWS})
target_include_directories(test_laws_pure PRIVATE ${PROJECT_SOURCE_DIR}/models ${PROJECT_SOURCE_DIR}/core)
target_link_libraries(test_laws_pure PRIVATE GTest::gtest GTest::gtest_main)
set_target_properties(test_laws_pure PROPERTIES UNITY_BUILD ${EKR_TEST_UNITY_BUILD})
add_test(NAME laws COMMAND test_laws_pure --gtest_color=no)

file(GLOB EKR_PURE_ALGORITHM CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/algorithm/*.cpp)
list(FILTER EKR_PURE_ALGORITHM EXCLUDE REGEX "opencv_test\\.cpp$")
add_executable(test_algorithm_pure ${EKR_PURE_ALGORITHM})
target_link_libraries(test_algorithm_pure PRIVATE ekr_obj GTest::gtest GTest::gtest_main)
set_target_properties(test_algorithm_pure PROPERTIES UNITY_BUILD ${EKR_TEST_UNITY_BUILD})
add_test(NAME algorithm COMMAND test_algorithm_pure --gtest_color=no)
