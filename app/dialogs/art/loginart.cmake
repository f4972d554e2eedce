# The login window's pictures and the application theme (style sheet with
# its check-box marks and arrows), drawn at build time by our own program (art/drawloginart.cpp).
#   loginart.qrc  -> tessaly_dialogs (the login window and the new-device dialog use them)
#   theme.qrc     -> the object library tessaly_theme, linked into the program itself
add_executable(tessaly_login_art ${CMAKE_CURRENT_LIST_DIR}/drawloginart.cpp)
target_link_libraries(tessaly_login_art PRIVATE Qt5::Gui)
set(_login_art_dir ${CMAKE_CURRENT_BINARY_DIR}/loginart)
set(_theme_art_dir ${CMAKE_CURRENT_BINARY_DIR}/theme)
set(_login_art_files "")
foreach(_n reg-ready.gif reg-ing.gif reg-fail.gif reg-succ.gif underLogonBtn.fw.png)
  list(APPEND _login_art_files ${_login_art_dir}/${_n})
endforeach()
set(_theme_flatwhite checkbox_parcial.png checkbox_checked_disable.png checkbox_unchecked_disable.png
  radiobutton_checked.png radiobutton_unchecked.png radiobutton_checked_disable.png
  radiobutton_unchecked_disable.png add_top.png add_bottom.png add_left.png add_right.png
  branch_close.png branch_open.png calendar_prevmonth.png calendar_nextmonth.png)
set(_theme_art_files ${_theme_art_dir}/checked.fw.png ${_theme_art_dir}/unchecked.fw.png)
set(THEME_FLATWHITE_ENTRIES "")
foreach(_n ${_theme_flatwhite})
  list(APPEND _theme_art_files ${_theme_art_dir}/flatwhite/${_n})
  string(APPEND THEME_FLATWHITE_ENTRIES "    <file alias=\"qss/flatwhite/${_n}\" compression-algorithm=\"none\">${_theme_art_dir}/flatwhite/${_n}</file>\n")
endforeach()
add_custom_command(OUTPUT ${_login_art_files} ${_theme_art_files}
  COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:tessaly_login_art> ${_login_art_dir} ${_theme_art_dir}
  DEPENDS tessaly_login_art
  COMMENT "Drawing the login window's pictures and the theme's marks"
  VERBATIM)
# One target draws them; both users wait for it, so the drawing never runs twice at once.
add_custom_target(tessaly_login_art_draw DEPENDS ${_login_art_files} ${_theme_art_files})

# The style sheet: our flat yellow theme with the kit's own rules (app/kit/qss/kit.css) inside.
set(_kit_css ${CMAKE_SOURCE_DIR}/app/kit/qss/kit.css)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_kit_css})
file(READ ${_kit_css} KIT_RULES)
configure_file(${CMAKE_CURRENT_LIST_DIR}/flatyellow.css.in ${_theme_art_dir}/flatyellow.css @ONLY NEWLINE_STYLE UNIX)

configure_file(${CMAKE_CURRENT_LIST_DIR}/loginart.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/loginart.qrc @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/theme.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/theme.qrc @ONLY)
qt5_add_resources(_login_art_rcc ${CMAKE_CURRENT_BINARY_DIR}/loginart.qrc)
target_sources(tessaly_dialogs PRIVATE ${_login_art_rcc})
qt5_add_resources(_theme_rcc ${CMAKE_CURRENT_BINARY_DIR}/theme.qrc)
add_library(tessaly_theme OBJECT ${_theme_rcc})
target_link_libraries(tessaly_theme PRIVATE Qt5::Core)
add_dependencies(tessaly_dialogs tessaly_login_art_draw)
add_dependencies(tessaly_theme tessaly_login_art_draw)
# Where the built style sheet lies, for the tests that read it.
set_property(TARGET tessaly_theme PROPERTY THEME_STYLE_SHEET ${_theme_art_dir}/flatyellow.css)
