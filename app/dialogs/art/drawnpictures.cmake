# tessaly_drawn_pictures(<resource> PROGRAM <target> SOURCE <file> FILES <names...> COMMENT <text>)
# Builds the drawing program <target> from <file>, runs it at build time into
# <binary dir>/<resource>/ and compiles the pictures into tessaly_dialogs as the resource
# <resource> (Q_INIT_RESOURCE(<resource>)), each under ":/kovaImages/<name>".
function(tessaly_drawn_pictures resource)
  cmake_parse_arguments(ARG "" "PROGRAM;SOURCE;COMMENT" "FILES" ${ARGN})
  add_executable(${ARG_PROGRAM} ${ARG_SOURCE})
  target_link_libraries(${ARG_PROGRAM} PRIVATE Qt5::Gui)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${resource})
  set(files "")
  set(entries "")
  foreach(name ${ARG_FILES})
    list(APPEND files ${dir}/${name})
    # The PNGs are written to decode fast (app/kit/art/pngwriter.h): rcc leaves them as they are.
    set(packing "")
    if(name MATCHES "\\.png$")
      set(packing " compression-algorithm=\"none\"")
    endif()
    string(APPEND entries "    <file alias=\"kovaImages/${name}\"${packing}>${dir}/${name}</file>\n")
  endforeach()
  add_custom_command(OUTPUT ${files}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:${ARG_PROGRAM}> ${dir}
    DEPENDS ${ARG_PROGRAM}
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${resource}.qrc.in
    "<!DOCTYPE RCC><RCC version=\"1.0\">\n<qresource prefix=\"/\">\n${entries}</qresource>\n</RCC>\n")
  configure_file(${CMAKE_CURRENT_BINARY_DIR}/${resource}.qrc.in ${CMAKE_CURRENT_BINARY_DIR}/${resource}.qrc COPYONLY)
  qt5_add_resources(rcc ${CMAKE_CURRENT_BINARY_DIR}/${resource}.qrc)
  target_sources(tessaly_dialogs PRIVATE ${rcc})
endfunction()

# Gives target the paths of every drawing program (and the icon font the kit's takes), for
# whatever runs them again: the pictures' test and bench.
function(tessaly_use_drawing_programs target)
  set(_icon_font "")
  if(TESSALY_FONTAWESOME_TTF)
    set(_icon_font ${TESSALY_FONTAWESOME_TTF})
  endif()
  target_compile_definitions(${target} PRIVATE
    TESSALY_KIT_ART_PROGRAM="$<TARGET_FILE:tessaly_kit_art>"
    TESSALY_ENROLL_ART_PROGRAM="$<TARGET_FILE:tessaly_enroll_art>"
    TESSALY_CONTROLCENTER_ART_PROGRAM="$<TARGET_FILE:tessaly_controlcenter_art>"
    TESSALY_GUIDE_ART_PROGRAM="$<TARGET_FILE:tessaly_guide_art>"
    TESSALY_LOGIN_ART_PROGRAM="$<TARGET_FILE:tessaly_login_art>"
    TESSALY_KIT_ICON_FONT="${_icon_font}")
  add_dependencies(${target} tessaly_kit_art tessaly_enroll_art tessaly_controlcenter_art tessaly_guide_art
    tessaly_login_art)
endfunction()
