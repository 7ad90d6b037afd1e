# The program's icon: one drawing (dist/icons/korvane.svg), rendered to PNGs at build
# time. dist/icons renders and installs them; the desktop program embeds the PNGs as its
# own copy. The places are set here once, because the two directories meet only through
# them (a custom command's outputs belong to its own directory's targets).
set(KORVANE_ICON_SVG ${PROJECT_SOURCE_DIR}/dist/icons/korvane.svg)
set(KORVANE_ICON_SIZES 16 32 48 128 256)
set(KORVANE_ICON_DIR ${PROJECT_BINARY_DIR}/dist/icons)
set(KORVANE_ICON_TARGET korvane-icons)

# korvane_icon_png(VAR SIZE): the path of the rendering at SIZE px.
function(korvane_icon_png var size)
  set(${var} ${KORVANE_ICON_DIR}/${size}x${size}/korvane.png PARENT_SCOPE)
endfunction()

# korvane_embed_icon(TARGET): the renderings in TARGET as the Qt resources
# ":/appicon/korvane-N.png" (not under ":/icons", where Qt looks for icon themes). The
# rcc name is korvane_icon: a static library keeps the resources only when its code
# calls Q_INIT_RESOURCE(korvane_icon).
function(korvane_embed_icon target)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/${target}_icon_resource)
  set(qrc ${dir}/icon.qrc)
  set(cpp ${dir}/qrc_icon.cpp)
  set(entries "")
  set(pngs "")
  foreach(size IN LISTS KORVANE_ICON_SIZES)
    korvane_icon_png(png ${size})
    string(APPEND entries "<file alias=\"korvane-${size}.png\">${png}</file>")
    list(APPEND pngs ${png})
  endforeach()
  file(GENERATE OUTPUT ${qrc} CONTENT
"<!DOCTYPE RCC><RCC version=\"1.0\">
<qresource prefix=\"/appicon\">${entries}</qresource>
</RCC>
")
  # The PNGs come from dist/icons: the target orders the build (every generator), the
  # files make a changed drawing rebuild the resource.
  add_custom_command(OUTPUT ${cpp}
    COMMAND Qt6::rcc --name korvane_icon --output ${cpp} ${qrc}
    DEPENDS ${qrc} ${pngs} ${KORVANE_ICON_TARGET}
    COMMENT "Embedding the icon into ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${cpp})
  add_dependencies(${target} ${KORVANE_ICON_TARGET})
endfunction()
