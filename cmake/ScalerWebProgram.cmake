# A program of scaler_add_program made into a program for the page: a
# module factory, create_NAME(), that the page instantiates afresh for every
# run. The blocking programs run as they are: Asyncify lets each wait of the
# web backend yield to the browser. NAME.js holds all a run needs, so that
# the page loads from a folder (file://, where nothing may be fetched): the
# wasm itself, the program's drive C: and the console fonts that together
# give all 256 glyphs, stored uncompressed (the web build's zlib passes them
# through).
#
#   scaler_web_program(NAME FONTS file.psf ...)
#
# FONTS are the uncompressed console fonts, each found by the program where
# Debian keeps it, /usr/share/consolefonts/FILE.psf.gz. Of drive C: the
# program's PICTURES go in, or the whole DRIVE_C when it names no pictures;
# the page gives a program without DRIVE_C no drive C:.
# Used by this tree's web build (web/CMakeLists.txt) and by the web kit's
# package (devel/web/), whose scaler_add_program calls it.

include_guard(GLOBAL)

set(SCALER_WEB_LINK_OPTIONS
  -fexceptions
  -sASYNCIFY=1
  -sASYNCIFY_STACK_SIZE=65536
  -sMODULARIZE=1
  -sENVIRONMENT=web
  -sALLOW_MEMORY_GROWTH=1
  -sFORCE_FILESYSTEM=1
  -sSINGLE_FILE=1
  "-sEXPORTED_FUNCTIONS=['_main','_malloc']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall','FS','stringToUTF8','lengthBytesUTF8']")

function(scaler_web_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "FONTS")
  set(options)
  set(files)
  foreach(font IN LISTS arg_FONTS)
    get_filename_component(stem ${font} NAME)
    list(APPEND options "SHELL:--embed-file ${font}@/usr/share/consolefonts/${stem}.gz")
    list(APPEND files ${font})
  endforeach()
  get_target_property(drive ${name} SCALER_DRIVE_C)
  get_target_property(pictures ${name} SCALER_PICTURES)
  if(drive AND pictures)
    foreach(picture IN LISTS pictures)
      list(APPEND options "SHELL:--embed-file ${drive}/${picture}@/C/${picture}")
      list(APPEND files ${drive}/${picture})
    endforeach()
  elseif(drive)
    list(APPEND options "SHELL:--embed-file ${drive}@/C")
  endif()
  # The run-time ends a program by throwing (platform/runtime.h), through
  # the program's own functions too.
  target_compile_options(${name} PRIVATE -fexceptions)
  target_link_options(${name} PRIVATE ${SCALER_WEB_LINK_OPTIONS} ${options}
                      -sEXPORT_NAME=create_${name})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${files})
endfunction()
