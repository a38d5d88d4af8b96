# Run by `cmake --install`: writes the desktop entries for the prefix being installed to.
# Programs under /usr are on every PATH and named bare, as the desktop's own entries name
# theirs; anywhere else by their full path, so the menu starts them without a PATH of the user's.
foreach(pair "org.tarnwick.Tarnwick;tarnwick" "org.tarnwick.Vindle;vindle")
  list(GET pair 0 id)
  list(GET pair 1 program)
  if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    set(try_exec ${program})
    set(exec ${program})
  else()
    # TryExec is a plain string; Exec is a quoted argument of a command line, whose
    # backslashes the string escaping doubles once more (the desktop-entry specification's rules).
    set(path "${CMAKE_INSTALL_PREFIX}/${TARNWICK_BINDIR}/${program}")
    string(REPLACE "\\" "\\\\" try_exec "${path}")
    string(REPLACE "\\" "\\\\\\\\" exec "${path}")
    string(REGEX REPLACE "([\"`$])" "\\\\\\\\\\1" exec "${exec}")
    string(REPLACE "%" "%%" exec "${exec}")
    set(exec "\"${exec}\"")
  endif()
  string(TOUPPER "${program}" upper)
  set(${upper}_DESKTOP_TRYEXEC "${try_exec}")
  set(${upper}_DESKTOP_EXEC "${exec}")
  # Made in a folder of this install's own: installs to two prefixes may run at once.
  string(MD5 run "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  set(made "${TARNWICK_DESKTOP_WORK_DIR}/${run}/${id}.desktop")
  configure_file("${TARNWICK_DESKTOP_SOURCE_DIR}/${id}.desktop.in" "${made}" @ONLY)
  file(INSTALL "${made}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${TARNWICK_DATADIR}/applications")
endforeach()
