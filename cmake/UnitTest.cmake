find_package(GTest REQUIRED)

# pw_links_qt(<var> <link item>...): TRUE in var when a Qt library is among
# the items or among what the targets among them link, directly or not.
function(pw_links_qt var)
    set(pending ${ARGN})
    set(seen "")
    while(pending)
        list(POP_FRONT pending item)
        # Static libraries record their private links as $<LINK_ONLY:...>.
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.+)>$" "\\1" item "${item}")
        if(item MATCHES "^Qt[0-9]*::")
            set(${var} TRUE PARENT_SCOPE)
            return()
        endif()
        if(TARGET ${item} AND NOT item IN_LIST seen)
            list(APPEND seen ${item})
            get_target_property(type ${item} TYPE)
            set(properties INTERFACE_LINK_LIBRARIES)
            if(NOT type STREQUAL "INTERFACE_LIBRARY")
                list(APPEND properties LINK_LIBRARIES)
            endif()
            foreach(property IN LISTS properties)
                get_target_property(links ${item} ${property})
                if(links)
                    list(APPEND pending ${links})
                endif()
            endforeach()
        endif()
    endwhile()
    set(${var} FALSE PARENT_SCOPE)
endfunction()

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
    # Qt is not built with ThreadSanitizer, so its own threads (the file
    # dialog's file information, the thread pools of its drawing) report
    # races that are not ours: a ThreadSanitizer tree neither builds nor
    # runs the tests that link Qt.
    if(PW_TSAN)
        pw_links_qt(uses_qt ${ARG_LIBRARIES})
        if(uses_qt)
            set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
            set_tests_properties(${name} PROPERTIES DISABLED ON)
        endif()
    endif()
endfunction()
