find_package(GTest REQUIRED)

# pw_add_unit_test(<name> SOURCES ... [LIBRARIES ...] [DEPENDS ...])
#
# One GoogleTest executable, registered with CTest as one test. DEPENDS names
# targets (plug-in modules, helper programs) the test needs built first.
function(pw_add_unit_test name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBRARIES;DEPENDS")
    add_executable(${name} ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
    target_link_libraries(${name} PRIVATE GTest::gtest GTest::gmock GTest::gtest_main ${ARG_LIBRARIES})
    target_compile_definitions(${name} PRIVATE
        PW_PLUGIN_DIR="${PW_PLUGIN_DIR}"
        PW_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}/tests")
    if(ARG_DEPENDS)
        add_dependencies(${name} ${ARG_DEPENDS})
    endif()
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
