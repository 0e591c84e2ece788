# `cmake --install`: the programs and pcxtool in bin/, drive C: with its
# pictures (scaler_add_program) and the console font in share/scaler-demos/.
# CPack makes two .debs, whose dependencies dpkg-shlibdeps works out from
# the binaries: scaler-demos, the programs (the install component
# "programs"), and scaler-demos-dev, what a program of one's own is built
# with (the component "dev", devel/CMakeLists.txt).

# The VGA console font, so that text mode looks right on a machine without
# Debian's console fonts; the programs look for it in share/ first.
set(SCALER_CONSOLE_FONT_FILE /usr/share/consolefonts/FullGreek-VGA16.psf.gz)
if(EXISTS ${SCALER_CONSOLE_FONT_FILE})
  install(FILES ${SCALER_CONSOLE_FONT_FILE} DESTINATION ${SCALER_SHARE_DIR}/fonts)
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/share/scaler-demos/fonts)
  file(CREATE_LINK ${SCALER_CONSOLE_FONT_FILE}
       ${PROJECT_BINARY_DIR}/share/scaler-demos/fonts/FullGreek-VGA16.psf.gz SYMBOLIC)
endif()
# The README of the installed system (the tree's own speaks of build/ and
# scripts/, which an installed system has not).
install(FILES ${PROJECT_SOURCE_DIR}/dist/README.md ${PROJECT_SOURCE_DIR}/LICENSE
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/scaler-demos)

# A manual page for each program (man/program.6.in, filled in from the
# program's entry) and for pcxtool, compressed as Debian installs them.
get_property(scaler_man_programs GLOBAL PROPERTY SCALER_PROGRAMS)
set(scaler_man_pages)
# Only the backends this build has: a line of another's is a comment.
set(VIDEO_NAMES headless)
set(WINDOW ".\\\" ")
set(TERMINAL ".\\\" ")
if(SCALER_WINDOW)
  set(WINDOW "")
  set(VIDEO_NAMES "window|${VIDEO_NAMES}")
endif()
if(SCALER_TERMINAL)
  set(TERMINAL "")
  set(VIDEO_NAMES "${VIDEO_NAMES}|terminal")
endif()
foreach(program IN LISTS scaler_man_programs)
  set(NAME ${program})
  set(VERSION ${PROJECT_VERSION})
  get_target_property(SUMMARY ${program} SCALER_SUMMARY)
  get_target_property(KEYS ${program} SCALER_KEYS)
  # The menu entry's comment (below) from the text as it is.
  string(REGEX REPLACE "[\\]" "\\\\" COMMENT "${SUMMARY}")
  string(REGEX REPLACE "[\r\n\t]" " " COMMENT "${COMMENT}")
  # The manual page's as groff reads it: a backslash is \e.
  foreach(field SUMMARY KEYS)
    string(REPLACE "\\" "\\e" ${field} "${${field}}")
  endforeach()
  # The example runs the program headless to its end with its recording's keys.
  get_target_property(RECORDING ${program} SCALER_RECORDING)
  if(NOT RECORDING)
    set(RECORDING "enter")
  endif()
  get_target_property(pictures ${program} SCALER_PICTURES)
  set(picture "")
  set(DOSPICTURE "")
  if(pictures)  # a program of this tree may open none
    list(GET pictures 0 picture)
    string(REPLACE "/" "\\e" DOSPICTURE "C:\\e${picture}")
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/man/program.6.in ${PROJECT_BINARY_DIR}/man/${program}.6 @ONLY)
  list(APPEND scaler_man_pages ${PROJECT_BINARY_DIR}/man/${program}.6)
  # Its entry in the desktop's menu, which runs it in a window.
  set(desktop ${PROJECT_BINARY_DIR}/applications/scaler-demos-${program}.desktop)
  configure_file(${PROJECT_SOURCE_DIR}/dist/program.desktop.in ${desktop} @ONLY)
  install(FILES ${desktop} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
endforeach()
if(SCALER_TOOLS)
  configure_file(${PROJECT_SOURCE_DIR}/man/pcxtool.1 ${PROJECT_BINARY_DIR}/man/pcxtool.1 COPYONLY)
  list(APPEND scaler_man_pages ${PROJECT_BINARY_DIR}/man/pcxtool.1)
endif()
# scaler-frames' page goes with it into the development package.
if(TARGET scaler-frames)
  configure_file(${PROJECT_SOURCE_DIR}/man/scaler-frames.1 ${PROJECT_BINARY_DIR}/man/scaler-frames.1
                 COPYONLY)
  list(APPEND scaler_man_pages ${PROJECT_BINARY_DIR}/man/scaler-frames.1)
endif()
set(scaler_man_compressed)
foreach(page IN LISTS scaler_man_pages)
  get_filename_component(file ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${file})
  add_custom_command(OUTPUT ${page}.gz
    COMMAND gzip -9nc ${page} > ${page}.gz
    DEPENDS ${page}
    VERBATIM)
  list(APPEND scaler_man_compressed ${page}.gz)
  set(component programs)
  if(file STREQUAL "scaler-frames.1")
    set(component dev)
  endif()
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section} COMPONENT ${component})
endforeach()
add_custom_target(man_pages ALL DEPENDS ${scaler_man_compressed})

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL programs dev)
if(EMSCRIPTEN)
  # The web build packages its kit alone (devel/web.cmake): WebAssembly and
  # the page, the same on every machine; the headers are the development
  # package's, of the same version.
  set(CPACK_COMPONENTS_ALL web)
  set(CPACK_DEBIAN_WEB_PACKAGE_NAME scaler-demos-web)
  set(CPACK_DEBIAN_WEB_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_WEB_PACKAGE_ARCHITECTURE all)
  set(CPACK_DEBIAN_WEB_PACKAGE_DEPENDS "scaler-demos-dev (= ${PROJECT_VERSION}), emscripten")
  set(CPACK_COMPONENT_WEB_DESCRIPTION
      "MCGA, the emulated PC and the web backend compiled to WebAssembly, with the demos' page and a CMake package for emcmake: a mode 13h program of one's own built into a web page that runs it as the demos' page does.")
endif()
set(CPACK_DEBIAN_PROGRAMS_PACKAGE_NAME scaler-demos)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME scaler-demos-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The host's libraries load the modules of the programs' package, which must
# be of the same build; the libraries they link are the -dev packages'.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "scaler-demos (= ${PROJECT_VERSION}), libgif-dev, libdeflate-dev, zlib1g-dev, pkg-config")
# The programs link the C++ run-time's archive of this build's compiler.
if(SCALER_PROGRAM_RUNTIME AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(REGEX MATCH "^[0-9]+" scaler_gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
  string(APPEND CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ", libstdc++-${scaler_gcc_major}-dev")
endif()
set(CPACK_COMPONENT_DEV_DESCRIPTION
    "MCGA and the emulated PC as libraries, headers, a CMake package and a pkg-config file, to build mode 13h programs of one's own that run in a window, a terminal or headless with the same host options as the demos; scaler-frames checks a headless run's frames.")
set(CPACK_PACKAGE_NAME scaler-demos)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "scaler-demos maintainers <scaler-demos@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "1996 VGA bitmap scaler demos on an emulated PC")
scaler_programs(programs)
list(POP_BACK programs last)
list(JOIN programs ", " names)
set(CPACK_PACKAGE_DESCRIPTION
    "${names} and ${last}: DOS graphics demos of 1996, on a small emulated PC: in a window, a terminal or headless with recordings; pcxtool makes pictures for them.")
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
if(NOT EMSCRIPTEN)  # the host's tools know nothing of WebAssembly
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_STRIP_FILES ON)
endif()
include(CPack)
