# pw_add_present_directories(<dir>...): adds each listed folder of the
# current source folder that has a CMakeLists.txt; others are skipped.
function(pw_add_present_directories)
    foreach(dir IN LISTS ARGN)
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

# pw_add_child_directories(): adds every immediate subfolder of the current
# source folder that has a CMakeLists.txt, in name order.
function(pw_add_child_directories)
    file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    list(SORT children)
    foreach(child IN LISTS children)
        get_filename_component(dir ${child} DIRECTORY)
        add_subdirectory(${dir})
    endforeach()
endfunction()
