# Programs for the emulated PC, and the list of them. The same file builds
# the demos in this tree and programs of one's own against the installed
# package (find_package(ScalerDemos)). Each program is declared by one call:
#
#   scaler_add_program(NAME
#     SOURCES file.cpp ...          its sources; one says SCALER_PROGRAM
#                                   (platform/program.h)
#     [DRIVE_C dir]                 the folder that is its drive C:
#     [SHARE name]                  drive C:'s place, share/SHARE/C (NAME)
#     [PICTURES dir/file.pcx ...]   the pictures it opens on drive C:; the
#                                   first is the one a PICTURE stands in for
#     [SUMMARY "one line"]          what it shows, for --help, the page and
#                                   the package
#     [KEYS "one line"]             what it waits for, in words
#     [RECORDING "SCRIPT"])         the --keys of its recording docs/NAME.gif
#
# It makes the executable NAME of the sources with MCGA, the emulated PC,
# the host and a main() made for it (main/program_main.h): every host option
# (--video, --keys, --capture, --record, --drive, ...) and the window's and
# the terminal's modules, found beside the program's folder or else in the
# installed package's (SCALER_PACKAGE_MODULE_DIR). The program is built into
# SCALER_PROGRAM_OUTPUT_DIRECTORY (default: bin/ of the build tree) and
# installed into bin/; DRIVE_C is installed as share/SHARE/C and linked at
# share/SHARE/C of the build tree, so that the program finds it the same
# way in both. Programs that share a drive name the same SHARE. With
# SCALER_PROGRAM_NO_INSTALL set, a program is neither installed nor in the
# list: the example, built in this tree for its tests.
#
# Against the web kit (devel/web.cmake, emcmake), NAME is NAME.js, a
# program for the page (cmake/ScalerWebProgram.cmake), and the page is
# written beside it.
#
# The target `recordings` records docs/NAME.gif of every program with a
# RECORDING. Everything else that needs the list reads it from here:
# scaler_programs(VAR) in CMake, and at the end of the configuration the
# build tree's
#   programs.tsv   one line per program: name, picture, recording script,
#                  summary, keys (tab-separated, no header), for scripts
#   programs.json  {"programs": [{name, pictures, picture, summary, keys,
#                  recording}, ...]}, for tests
#   programs.js    the same for the page, as `globalThis.scalerPrograms`
#   generated/scaler/programs.h  the same for C++ (kListedPrograms: name,
#                  picture, summary), through the library scaler_program_list
# in the order of the calls.
#
#   scaler_add_frames_test(NAME PROGRAM target [KEYS file] EXPECT file)
#
# adds the test NAME: scaler-frames runs the program headless with the key
# script KEYS (default: keys.txt beside EXPECT) and checks its exit code and
# frames against EXPECT.

include_guard(GLOBAL)
include(GNUInstallDirs)

if(NOT DEFINED SCALER_PROGRAM_OUTPUT_DIRECTORY)
  set(SCALER_PROGRAM_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
endif()
if(NOT TARGET recordings)
  add_custom_target(recordings)
endif()
add_library(scaler_program_list INTERFACE)
target_include_directories(scaler_program_list INTERFACE $<BUILD_INTERFACE:${PROJECT_BINARY_DIR}/generated>)

# A C++ string literal of `text`; the same is a JSON and a JavaScript one
# (UTF-8 as it is: the texts hold no control characters).
function(_scaler_c_string var text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  set(${var} "\"${text}\"" PARENT_SCOPE)
endfunction()

# Writes `content` to `file` as it is (no @VAR@ replaced, a `;` kept), and
# only when it changed, so that what depends on the file is not rebuilt.
function(_scaler_write_if_changed file content)
  file(WRITE ${file}.new "${content}")
  file(COPY_FILE ${file}.new ${file} ONLY_IF_DIFFERENT)
  file(REMOVE ${file}.new)
endfunction()

# Stops the configuration when none of the sources declares the program:
# without it the link fails on a symbol of main()'s, far from the cause.
# Sources that do not exist yet (made by the build) cannot be read: then
# the link's own message names SCALER_PROGRAM.
function(_scaler_check_declared name)
  foreach(source IN LISTS ARGN)
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(NOT EXISTS ${path})
      return()
    endif()
    file(STRINGS ${path} declarations REGEX "SCALER_PROGRAM[ \t]*\\(")
    if(declarations)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "scaler_add_program(${name}): no source says SCALER_PROGRAM(\"${name}\", "
                      "ZeroGlobals, MainSequence); one must, at namespace scope "
                      "(platform/program.h)")
endfunction()

function(scaler_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DRIVE_C;SHARE;SUMMARY;KEYS;RECORDING"
    "SOURCES;PICTURES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "scaler_add_program(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_SOURCES)
    message(FATAL_ERROR "scaler_add_program(${name}): SOURCES is missing")
  endif()
  # One line each; the lists below take any other text whole (quotes, `;`,
  # backslashes, UTF-8). A recording is key names and waits.
  foreach(text IN ITEMS "${arg_SUMMARY}" "${arg_KEYS}")
    if(text MATCHES "[\t\r\n]")
      message(FATAL_ERROR "scaler_add_program(${name}): no tabs or line ends in \"${text}\"")
    endif()
  endforeach()
  if(arg_RECORDING MATCHES "[\t\r\n\"\\]")
    message(FATAL_ERROR "scaler_add_program(${name}): RECORDING is a key script: \"${arg_RECORDING}\"")
  endif()
  _scaler_check_declared(${name} ${arg_SOURCES})
  if(NOT arg_SHARE)
    set(arg_SHARE ${name})
  endif()
  set(share "")  # without a drive of its own, the user's alone
  if(arg_DRIVE_C)
    set(share ${arg_SHARE})
  endif()
  set(picture "")
  if(arg_PICTURES)
    list(GET arg_PICTURES 0 picture)
  endif()

  # The manual pages are this tree's (packaging.cmake makes one for every
  # program it installs); --help names a page only where there is one.
  set(manual "")
  if(SCALER_PROGRAM_MANUALS AND NOT SCALER_PROGRAM_NO_INSTALL)
    set(manual "${name}(6)")
  endif()

  # main(): the host runs the declared program with what is said of it here.
  foreach(field share SCALER_PACKAGE_MODULE_DIR picture arg_SUMMARY arg_KEYS manual)
    _scaler_c_string(c_${field} "${${field}}")
  endforeach()
  set(main ${CMAKE_CURRENT_BINARY_DIR}/${name}_main.cpp)
  _scaler_write_if_changed(${main} "// main() of ${name}, made by scaler_add_program.
#include \"main/program_main.h\"

int main(int argc, char** argv) {
  return ProgramMain(argc, argv, {${c_share}, ${c_SCALER_PACKAGE_MODULE_DIR},
                                 ${c_picture}, ${c_arg_SUMMARY}, ${c_arg_KEYS}, ${c_manual}});
}
")
  add_executable(${name} ${arg_SOURCES} ${main})
  target_link_libraries(${name} PRIVATE ScalerDemos::program)
  # Optimised unless the project chose a build type: a program that draws
  # every pixel with PutPixel runs about ten times faster at -O3 than at
  # CMake's default of no optimisation at all.
  get_property(multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
  if(NOT multi_config AND NOT CMAKE_BUILD_TYPE)
    separate_arguments(release_flags NATIVE_COMMAND "${CMAKE_CXX_FLAGS_RELEASE}")
    target_compile_options(${name} PRIVATE ${release_flags})
  endif()
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${SCALER_PROGRAM_OUTPUT_DIRECTORY}
    SCALER_PICTURES "${arg_PICTURES}"
    SCALER_SUMMARY "${arg_SUMMARY}"
    SCALER_KEYS "${arg_KEYS}"
    SCALER_RECORDING "${arg_RECORDING}")
  if(arg_DRIVE_C)
    get_filename_component(drive ${arg_DRIVE_C} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    set_target_properties(${name} PROPERTIES SCALER_DRIVE_C ${drive})
  endif()
  # Built against the web kit: a program for the page (ScalerWebProgram.cmake).
  if(DEFINED SCALER_WEB_KIT_FONTS)
    scaler_web_program(${name} FONTS ${SCALER_WEB_KIT_FONTS})
  endif()
  if(NOT SCALER_PROGRAM_NO_INSTALL)
    install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
    set_property(GLOBAL APPEND PROPERTY SCALER_PROGRAMS ${name})
  endif()

  # Its drive, once however many programs share it.
  if(arg_DRIVE_C)
    get_property(drives GLOBAL PROPERTY SCALER_PROGRAM_DRIVES)
    if(NOT arg_SHARE IN_LIST drives)
      set_property(GLOBAL APPEND PROPERTY SCALER_PROGRAM_DRIVES ${arg_SHARE})
      get_filename_component(drive ${arg_DRIVE_C} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
      get_filename_component(root ${SCALER_PROGRAM_OUTPUT_DIRECTORY} DIRECTORY)
      file(MAKE_DIRECTORY ${root}/share/${arg_SHARE})
      file(CREATE_LINK ${drive} ${root}/share/${arg_SHARE}/C SYMBOLIC)
      if(NOT SCALER_PROGRAM_NO_INSTALL)
        install(DIRECTORY ${drive}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/${arg_SHARE}/C)
      endif()
    endif()
  endif()

  # Its recording on the project's front page: headless, with the shipped
  # pictures. `cmake --build build --target recordings`.
  if(arg_RECORDING AND (SCALER_RECORDERS OR NOT DEFINED SCALER_RECORDERS))
    set(gif ${PROJECT_SOURCE_DIR}/docs/${name}.gif)
    add_custom_command(
      OUTPUT ${gif}
      COMMAND $<TARGET_FILE:${name}> --video headless --keys "${arg_RECORDING}" --record ${gif}
              > /dev/null
      DEPENDS ${name}
      COMMENT "Recording ${name}"
      VERBATIM)
    add_custom_target(${name}_recording DEPENDS ${gif})
    add_dependencies(recordings ${name}_recording)
  endif()
endfunction()

# The names of the programs, in the order they were added.
function(scaler_programs var)
  get_property(programs GLOBAL PROPERTY SCALER_PROGRAMS)
  set(${var} ${programs} PARENT_SCOPE)
endfunction()

# The build tree's lists (above), written once every program is added.
function(scaler_write_program_list)
  scaler_programs(programs)
  set(tsv "")
  set(json "")
  set(cpp "")
  foreach(name IN LISTS programs)
    # Texts with a `;` are not lists here: every one stays a string, quoted.
    foreach(field PICTURES SUMMARY KEYS RECORDING)
      get_target_property(${field} ${name} SCALER_${field})
    endforeach()
    set(picture "")
    if(PICTURES)
      list(GET PICTURES 0 picture)
    endif()
    string(APPEND tsv "${name}\t${picture}\t${RECORDING}\t${SUMMARY}\t${KEYS}\n")
    foreach(field name picture SUMMARY KEYS RECORDING)
      _scaler_c_string(q_${field} "${${field}}")
    endforeach()
    set(q_pictures "")
    foreach(file IN LISTS PICTURES)
      _scaler_c_string(q_file "${file}")
      if(q_pictures)
        string(APPEND q_pictures ", ")
      endif()
      string(APPEND q_pictures "${q_file}")
    endforeach()
    string(APPEND cpp "    {${q_name}, ${q_picture}, ${q_SUMMARY}},\n")
    if(json)
      string(APPEND json ",\n  ")
    endif()
    string(APPEND json
      "{\"name\": ${q_name}, \"pictures\": [${q_pictures}], \"picture\": ${q_picture}, \"summary\": ${q_SUMMARY}, \"keys\": ${q_KEYS}, \"recording\": ${q_RECORDING}}")
  endforeach()
  set(json "[\n  ${json}\n]")
  _scaler_write_if_changed(${PROJECT_BINARY_DIR}/programs.tsv "${tsv}")
  _scaler_write_if_changed(${PROJECT_BINARY_DIR}/programs.json "{\"programs\": ${json}}\n")
  _scaler_write_if_changed(${PROJECT_BINARY_DIR}/programs.js
    "// Made by cmake/ScalerProgram.cmake: the programs, for the page.\nglobalThis.scalerPrograms = ${json};\n")
  file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/generated/scaler)
  _scaler_write_if_changed(${PROJECT_BINARY_DIR}/generated/scaler/programs.h
"// Made by cmake/ScalerProgram.cmake: the programs, in the order of the list.
#pragma once

namespace scaler {

struct ListedProgram {
  const char* name;
  const char* picture;  // the one it opens on drive C:, \"zips/gen3.pcx\"
  const char* summary;
};

inline constexpr ListedProgram kListedPrograms[] = {
${cpp}};

}  // namespace scaler
")
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL scaler_write_program_list)

function(scaler_add_frames_test name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;KEYS;EXPECT" "")
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_PROGRAM OR NOT arg_EXPECT)
    message(FATAL_ERROR
      "scaler_add_frames_test(NAME PROGRAM target [KEYS file] EXPECT file): "
      "${name} ${arg_UNPARSED_ARGUMENTS}")
  endif()
  # scaler-frames runs the program natively; the page has its own tests.
  if(EMSCRIPTEN)
    message(STATUS "${name}: the frames test is the native build's, not the web build's")
    return()
  endif()
  get_filename_component(expect ${arg_EXPECT} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  if(arg_KEYS)
    get_filename_component(keys ${arg_KEYS} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  else()
    get_filename_component(keys ${expect} DIRECTORY)
    set(keys ${keys}/keys.txt)
  endif()
  add_test(NAME ${name}
    COMMAND ScalerDemos::scaler-frames --keys ${keys} --expect ${expect}
            $<TARGET_FILE:${arg_PROGRAM}>)
endfunction()
