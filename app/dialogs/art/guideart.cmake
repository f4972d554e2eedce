# The first-use guide's pictures, drawn at build time by our own program (drawguideart.cpp) and
# compiled into the dialogs library as the resource "guideart".
add_executable(tessaly_guide_art ${CMAKE_CURRENT_LIST_DIR}/drawguideart.cpp)
target_link_libraries(tessaly_guide_art PRIVATE Qt5::Gui)
set(_guide_art_dir ${CMAKE_CURRENT_BINARY_DIR}/guideart)
set(_guide_art_files "")
foreach(_n user.fw.png psw.fw.png)
  list(APPEND _guide_art_files ${_guide_art_dir}/${_n})
endforeach()
add_custom_command(OUTPUT ${_guide_art_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:tessaly_guide_art> ${_guide_art_dir}
  DEPENDS tessaly_guide_art
  COMMENT "Drawing the first-use guide's pictures"
  VERBATIM)
configure_file(${CMAKE_CURRENT_LIST_DIR}/guideart.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/guideart.qrc @ONLY)
qt5_add_resources(_guide_art_rcc ${CMAKE_CURRENT_BINARY_DIR}/guideart.qrc)
target_sources(tessaly_dialogs PRIVATE ${_guide_art_rcc})
