# The control centre's pictures, drawn at build time by our own program
# (art/drawcontrolcenterart.cpp) and linked into tessaly_dialogs as the resource "controlcenterart".
add_executable(tessaly_controlcenter_art ${CMAKE_CURRENT_LIST_DIR}/drawcontrolcenterart.cpp)
target_link_libraries(tessaly_controlcenter_art PRIVATE Qt5::Gui)
set(_cc_art_dir ${CMAKE_CURRENT_BINARY_DIR}/controlcenterart)
set(_cc_art_names mainframe.fw.png leftHand.fw.png rightHand.fw.png fp-black.fw.png fp-white.fw.png
  cfg-balck.fw.png cfg-white.fw.png cfgFp.fw.png app.fw.png appOK.fw.png win.fw.png winOK.fw.png
  add_finigerprint.png delete_fingerprint.png)
set(_cc_art_files "")
set(_cc_art_entries "")
foreach(_n ${_cc_art_names})
  list(APPEND _cc_art_files ${_cc_art_dir}/${_n})
  string(APPEND _cc_art_entries "    <file alias=\"kovaImages/${_n}\">${_cc_art_dir}/${_n}</file>\n")
endforeach()
add_custom_command(OUTPUT ${_cc_art_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:tessaly_controlcenter_art> ${_cc_art_dir}
  DEPENDS tessaly_controlcenter_art
  COMMENT "Drawing the control centre's pictures"
  VERBATIM)
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/controlcenterart.qrc.in
  "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n${_cc_art_entries}</qresource>\n</RCC>\n")
configure_file(${CMAKE_CURRENT_BINARY_DIR}/controlcenterart.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/controlcenterart.qrc COPYONLY)
qt5_add_resources(_cc_art_rcc ${CMAKE_CURRENT_BINARY_DIR}/controlcenterart.qrc)
target_sources(tessaly_dialogs PRIVATE ${_cc_art_rcc})
