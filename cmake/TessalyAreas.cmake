# tessaly_add_areas([EXCEPT name...]): adds every sub-folder of the current source folder that has a
# CMakeLists.txt, in name order; each is one area of its own. EXCEPT names sub-folders to leave.
function(tessaly_add_areas)
  cmake_parse_arguments(A "" "" "EXCEPT" ${ARGN})
  file(GLOB _areas LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _areas)
  foreach(_area ${_areas})
    get_filename_component(_name ${_area} NAME)
    if(IS_DIRECTORY ${_area} AND EXISTS ${_area}/CMakeLists.txt AND NOT _name IN_LIST A_EXCEPT)
      add_subdirectory(${_area})
    endif()
  endforeach()
endfunction()
