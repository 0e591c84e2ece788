# The list of programs. Each program is declared once, by one call:
#
#   scaler_add_program(NAME
#     SOURCES file.cpp ...          its own sources (they define its `Demo kDemo`)
#     PICTURES dir/file.pcx ...     the pictures it opens on drive C:; the first
#                                   is the one a user's picture stands in for
#     SUMMARY "one line"            what it shows, for the page and the package
#     KEYS "one line"               what it waits for, in words
#     RECORDING "SCRIPT")           the --keys of its recording docs/NAME.gif
#
# It makes the executable NAME (its sources as the library NAME_demo, with
# the host's main() and launcher) in demos/ of the build tree, installed into
# bin/; the target `recordings` records docs/NAME.gif. Everything else that
# needs the list reads it from here: scaler_programs(VAR) in CMake, and at
# the end of the configuration the build tree's
#   programs.tsv   one line per program: name, picture, recording script,
#                  summary, keys (tab-separated, no header), for scripts
#   programs.json  {"programs": [{name, pictures, picture, summary, keys,
#                  recording}, ...]}, for tests
#   programs.js    the same for the page, as `globalThis.scalerPrograms`
#   generated/scaler/programs.h  the same for C++ (kListedPrograms: name,
#                  picture, summary), through the library scaler_program_list
# in the order of the calls.

include_guard(GLOBAL)

if(NOT TARGET recordings)
  add_custom_target(recordings)
endif()
add_library(scaler_program_list INTERFACE)
target_include_directories(scaler_program_list INTERFACE ${PROJECT_BINARY_DIR}/generated)

function(scaler_add_program name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SUMMARY;KEYS;RECORDING" "SOURCES;PICTURES")
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "scaler_add_program(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  foreach(required SOURCES PICTURES SUMMARY KEYS RECORDING)
    if(NOT arg_${required})
      message(FATAL_ERROR "scaler_add_program(${name}): ${required} is missing")
    endif()
  endforeach()
  foreach(text IN ITEMS "${arg_SUMMARY}" "${arg_KEYS}" "${arg_RECORDING}")
    if(text MATCHES "[\t\n\"\\]")
      message(FATAL_ERROR "scaler_add_program(${name}): no tabs, line ends, quotes or backslashes in \"${text}\"")
    endif()
  endforeach()

  add_library(${name}_demo STATIC ${arg_SOURCES})
  target_link_libraries(${name}_demo PUBLIC scaler)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/main/demo_main.cpp)
  target_link_libraries(${name} PRIVATE ${name}_demo host_launcher)
  # What the host says of it (--help) and the picture a PICTURE stands in for.
  list(GET arg_PICTURES 0 picture)
  target_compile_definitions(${name} PRIVATE
    SCALER_PROGRAM_PICTURE="${picture}"
    SCALER_PROGRAM_SUMMARY="${arg_SUMMARY}"
    SCALER_PROGRAM_KEYS="${arg_KEYS}")
  set_target_properties(${name} PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/demos
    SCALER_PICTURES "${arg_PICTURES}"
    SCALER_SUMMARY "${arg_SUMMARY}"
    SCALER_KEYS "${arg_KEYS}"
    SCALER_RECORDING "${arg_RECORDING}")
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

  # Its recording on the project's front page: headless, with the shipped
  # pictures. `cmake --build build --target recordings`.
  if(SCALER_RECORDERS)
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

  set_property(GLOBAL APPEND PROPERTY SCALER_PROGRAMS ${name})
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
  set(entries "")
  set(cpp "")
  foreach(name IN LISTS programs)
    foreach(field PICTURES SUMMARY KEYS RECORDING)
      get_target_property(${field} ${name} SCALER_${field})
    endforeach()
    list(GET PICTURES 0 picture)
    string(APPEND tsv "${name}\t${picture}\t${RECORDING}\t${SUMMARY}\t${KEYS}\n")
    string(APPEND cpp "    {\"${name}\", \"${picture}\", \"${SUMMARY}\"},\n")
    list(JOIN PICTURES "\", \"" pictures)
    list(APPEND entries
      "{\"name\": \"${name}\", \"pictures\": [\"${pictures}\"], \"picture\": \"${picture}\", \"summary\": \"${SUMMARY}\", \"keys\": \"${KEYS}\", \"recording\": \"${RECORDING}\"}")
  endforeach()
  list(JOIN entries ",\n  " json)
  set(json "[\n  ${json}\n]")
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/programs.tsv CONTENT "${tsv}" @ONLY)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/programs.json
    CONTENT "{\"programs\": ${json}}\n" @ONLY)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/programs.js
    CONTENT "// Made by cmake/ScalerProgram.cmake: the programs, for the page.\nglobalThis.scalerPrograms = ${json};\n" @ONLY)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/generated/scaler/programs.h CONTENT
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
" @ONLY)
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL scaler_write_program_list)
