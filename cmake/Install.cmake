# Where an installed Tarnwick puts its files, and the rules that put them there. Every path
# is relative to the prefix, so `cmake --install build --prefix P` works for any P.
include(GNUInstallDirs)
# Installing and packaging take the build as it is (scripts/package-deb.sh builds first), rather
# than building every test beside the programs one file at a time.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)

set(TARNWICK_APP_ID org.tarnwick.Tarnwick)
set(VINDLE_APP_ID org.tarnwick.Vindle)
# The release date, from the version (year.month.day).
string(REPLACE "." "-" TARNWICK_RELEASE_DATE "${PROJECT_VERSION}")

# The web-preview module under lib/<multiarch>/tarnwick whatever the prefix (GNUInstallDirs
# gives the multiarch folder only for /usr). The programs find it from their own folder.
if(CMAKE_LIBRARY_ARCHITECTURE)
  set(TARNWICK_MODULE_DIR lib/${CMAKE_LIBRARY_ARCHITECTURE}/tarnwick)
else()
  set(TARNWICK_MODULE_DIR lib/tarnwick)
endif()
file(RELATIVE_PATH TARNWICK_MODULE_DIR_FROM_BIN /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${TARNWICK_MODULE_DIR})

function(tarnwick_install_rules)
  install(TARGETS tarnwick vindle RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS tarnwick_webengine LIBRARY DESTINATION ${TARNWICK_MODULE_DIR})

  set(res ${PROJECT_SOURCE_DIR}/resources)
  # The desktop entries name the program by its full path unless it is on every PATH; the
  # prefix is the one of the install, which `--prefix` may change after configuring.
  install(CODE "
    set(TARNWICK_DESKTOP_SOURCE_DIR \"${res}/desktop\")
    set(TARNWICK_DESKTOP_WORK_DIR \"${PROJECT_BINARY_DIR}/desktop\")
    set(TARNWICK_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(TARNWICK_DATADIR \"${CMAKE_INSTALL_DATADIR}\")
    include(\"${PROJECT_SOURCE_DIR}/cmake/InstallDesktopEntries.cmake\")
  ")

  foreach(id ${TARNWICK_APP_ID} ${VINDLE_APP_ID})
    configure_file(${res}/metainfo/${id}.metainfo.xml.in ${PROJECT_BINARY_DIR}/metainfo/${id}.metainfo.xml @ONLY)
    install(FILES ${PROJECT_BINARY_DIR}/metainfo/${id}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
  endforeach()
  install(DIRECTORY ${res}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATADIR}/icons)

  # Manual pages and the changelog, compressed as Debian keeps them (-n: no name or time
  # inside, so the package is the same from build to build).
  find_program(TARNWICK_GZIP gzip REQUIRED)
  set(docs "")
  foreach(page tarnwick.1 vindle.1 zh_CN/tarnwick.1 zh_CN/vindle.1 changelog)
    if(page STREQUAL "changelog")
      set(source ${PROJECT_SOURCE_DIR}/packaging/changelog)
    else()
      set(source ${PROJECT_SOURCE_DIR}/docs/man/${page})
    endif()
    set(out ${PROJECT_BINARY_DIR}/docs/${page}.gz)
    get_filename_component(out_dir ${out} DIRECTORY)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
      COMMAND ${TARNWICK_GZIP} -9nc ${source} > ${out}
      DEPENDS ${source} VERBATIM)
    list(APPEND docs ${out})
  endforeach()
  add_custom_target(tarnwick_docs ALL DEPENDS ${docs})
  install(FILES ${PROJECT_BINARY_DIR}/docs/tarnwick.1.gz ${PROJECT_BINARY_DIR}/docs/vindle.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_BINARY_DIR}/docs/zh_CN/tarnwick.1.gz ${PROJECT_BINARY_DIR}/docs/zh_CN/vindle.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/zh_CN/man1)
  install(FILES ${PROJECT_BINARY_DIR}/docs/changelog.gz ${PROJECT_SOURCE_DIR}/packaging/copyright
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/tarnwick)
endfunction()
