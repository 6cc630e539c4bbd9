# pw_add_plugin_module(<name> SOURCES ... EXPORTS ... [LIBRARIES ...])
#
# Builds a plug-in module: a MODULE library named exactly <name>.so (no "lib"
# prefix) in the plug-in folder (the product's, whose modules the global
# property PW_PRODUCT_MODULES lists, unless OUTPUT_DIRECTORY names another),
# compiled with hidden visibility, linked with --no-undefined and a version
# script that exports only the given C entry points. Two modules may compile in the same static libraries; none of their
# symbols may leak into the process.
function(pw_add_plugin_module name)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT_DIRECTORY" "SOURCES;EXPORTS;LIBRARIES")
    if(NOT ARG_EXPORTS)
        message(FATAL_ERROR "pw_add_plugin_module(${name}): EXPORTS is required")
    endif()
    if(NOT ARG_OUTPUT_DIRECTORY)
        set(ARG_OUTPUT_DIRECTORY ${PW_PLUGIN_DIR})
    endif()
    if(ARG_OUTPUT_DIRECTORY STREQUAL PW_PLUGIN_DIR)
        set_property(GLOBAL APPEND PROPERTY PW_PRODUCT_MODULES ${name})
    endif()

    set(script ${CMAKE_CURRENT_BINARY_DIR}/${name}.exports.map)
    list(JOIN ARG_EXPORTS ";\n        " globals)
    file(CONFIGURE OUTPUT ${script} CONTENT "{\n    global:\n        ${globals};\n    local: *;\n};\n")

    add_library(${name} MODULE ${ARG_SOURCES})
    set_target_properties(${name} PROPERTIES
        PREFIX ""
        OUTPUT_NAME ${name}
        LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
        CXX_VISIBILITY_PRESET hidden
        C_VISIBILITY_PRESET hidden
        VISIBILITY_INLINES_HIDDEN ON
        LINK_DEPENDS ${script})
    target_link_options(${name} PRIVATE
        -Wl,--no-undefined
        -Wl,--version-script=${script})
    target_link_libraries(${name} PRIVATE pxcontract ${ARG_LIBRARIES})
endfunction()
