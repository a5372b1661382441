# Installation on a Linux desktop: the programs in bin/, the files Tavik reads at run time in
# share/tavik/ (found there by settings/data_files.h), the menu entry, the icons, the MIME types
# of soundfonts and soundfont groups, and the manual pages. Also builds the translations, which
# a build tree keeps beside the executables like the other shipped files.
include(GNUInstallDirs)

set(TAVIK_DATA_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/tavik)

foreach(p ${PROGRAMS})
  get_filename_component(name ${p} NAME_WE)
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# Shipped data: everything in data/ except the icon, which goes to the icon theme.
foreach(f ${DATA_FILES})
  get_filename_component(n ${f} NAME)
  if(NOT n STREQUAL "tavik.svg")
    install(FILES ${f} DESTINATION ${TAVIK_DATA_INSTALL_DIR})
  endif()
endforeach()

# Translations: the Korean texts are the source strings; tavik_<lang>.qm beside the programs.
if(TARGET tavik_gui)
  find_package(Qt6 REQUIRED COMPONENTS LinguistTools)
  file(GLOB TS_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/translations/*.ts)
  set_source_files_properties(${TS_FILES} PROPERTIES OUTPUT_LOCATION ${CMAKE_BINARY_DIR})
  qt6_add_lrelease(tavik_gui TS_FILES ${TS_FILES} QM_FILES_OUTPUT_VARIABLE TAVIK_QM_FILES)
  # `cmake --build build --target update_translations` adds new Korean texts to the .ts files.
  # The windows show texts from toolkit-free tables too, which lupdate cannot see, so our own
  # script collects every Korean literal of src/.
  find_package(Python3 COMPONENTS Interpreter)
  if(Python3_FOUND)
    add_custom_target(update_translations
      COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/scripts/update_translations.py
        ${CMAKE_SOURCE_DIR}
      COMMENT "Updating translations/*.ts" VERBATIM)
  endif()
  install(FILES ${TAVIK_QM_FILES} DESTINATION ${TAVIK_DATA_INSTALL_DIR})
endif()

# Icons: the scalable original and PNGs rendered from it.
install(FILES ${CMAKE_SOURCE_DIR}/data/tavik.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
find_program(RSVG_CONVERT rsvg-convert)
if(RSVG_CONVERT)
  set(icon_files "")
  foreach(size 48 256)
    set(png ${CMAKE_BINARY_DIR}/icons/${size}x${size}/tavik.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/icons/${size}x${size}
      COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${CMAKE_SOURCE_DIR}/data/tavik.svg
      DEPENDS ${CMAKE_SOURCE_DIR}/data/tavik.svg VERBATIM)
    list(APPEND icon_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()
  add_custom_target(tavik_icons ALL DEPENDS ${icon_files})
else()
  message(WARNING "rsvg-convert (librsvg2-bin) not found: the PNG icons are not built")
endif()

install(FILES ${CMAKE_SOURCE_DIR}/desktop/tavik.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/desktop/tavik.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
install(FILES ${CMAKE_SOURCE_DIR}/man/tavik.1 ${CMAKE_SOURCE_DIR}/man/tavik-render.1
  ${CMAKE_SOURCE_DIR}/man/tavik-trace.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
