# kel_add_test(<name> SOURCES <files...> LIBS <targets...>)
# One GoogleTest executable; its main (tests/support) makes a QApplication on the
# offscreen platform, so widget tests and event-loop tests run headless.
function(kel_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE KEL_BIN_DIR="${CMAKE_BINARY_DIR}/bin")
  target_link_libraries(${name} PRIVATE kel_test_main ${ARG_LIBS} GTest::gtest GTest::gmock)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    # A parameterised case is named by its generator, never by a dump of its
    # bytes, which would change from build to build.
    NO_PRETTY_VALUES
    # One variable only: a list here would be split at its semicolon. The
    # offscreen platform is the test main's default.
    PROPERTIES ENVIRONMENT "KEL_BIN_DIR=${CMAKE_BINARY_DIR}/bin"
    DISCOVERY_TIMEOUT 60)
endfunction()

# kel_add_tests_in_dir(<prefix> LIBS <targets...>)
# Every <name>_test.cpp in the calling folder becomes the test executable
# <prefix>_<name>_test linked with LIBS. Test helpers shared by a folder's tests
# go in files not ending in _test.cpp and are listed with HELPERS.
function(kel_add_tests_in_dir prefix)
  cmake_parse_arguments(ARG "" "" "LIBS;HELPERS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${tests})
    get_filename_component(stem ${src} NAME_WE)
    kel_add_test(${prefix}_${stem} SOURCES ${src} ${ARG_HELPERS} LIBS ${ARG_LIBS})
  endforeach()
endfunction()
