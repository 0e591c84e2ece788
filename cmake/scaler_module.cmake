# Modules (host/module_loader.h): libscaler-NAME.so in lib/scaler-demos
# beside the programs' folder, in the build tree as when installed, loaded by
# a program when a run needs it.
#
#   scaler_module(NAME ENTRY_SOURCE LIBRARY)
#
# builds the module NAME from ENTRY_SOURCE (its SCALER_MODULE line) and
# LIBRARY (what the module does), installs it, and makes the programs depend
# on it. The module's identity, SCALER_MODULE_IDENTITY in the generated
# host/module_identity.h, is a hash of every header of host/ and platform/
# and of the compiler and its flags, made again by the build whenever one
# of them changes.

set(SCALER_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(GLOB_RECURSE scaler_module_headers CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/host/*.h ${PROJECT_SOURCE_DIR}/platform/*.h)
list(SORT scaler_module_headers)
string(REPLACE ";" "\n" scaler_module_header_list "${scaler_module_headers}")
file(CONFIGURE OUTPUT ${SCALER_GENERATED_DIR}/module_headers.txt
  CONTENT "${scaler_module_header_list}\n")
string(TOUPPER "${CMAKE_BUILD_TYPE}" scaler_build_type)
set(scaler_module_salt "${CMAKE_CXX_COMPILER_ID} ${CMAKE_CXX_COMPILER_VERSION} ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${scaler_build_type}} ${SCALER_SANITIZE}")
add_custom_command(
  OUTPUT ${SCALER_GENERATED_DIR}/host/module_identity.h
  COMMAND ${CMAKE_COMMAND} -DLIST=${SCALER_GENERATED_DIR}/module_headers.txt
    -DOUT=${SCALER_GENERATED_DIR}/host/module_identity.h "-DSALT=${scaler_module_salt}"
    -P ${PROJECT_SOURCE_DIR}/cmake/module_identity.cmake
  DEPENDS ${scaler_module_headers} ${SCALER_GENERATED_DIR}/module_headers.txt
    ${PROJECT_SOURCE_DIR}/cmake/module_identity.cmake
  COMMENT "Module identity"
  VERBATIM)
add_custom_target(scaler_module_identity_header DEPENDS ${SCALER_GENERATED_DIR}/host/module_identity.h)
# For the module entries and the loader.
add_library(scaler_module_identity INTERFACE)
target_include_directories(scaler_module_identity INTERFACE ${SCALER_GENERATED_DIR})
add_dependencies(scaler_module_identity scaler_module_identity_header)

# Every module; the programs depend on it so that a build of them builds
# their modules too.
add_custom_target(scaler_modules)

# Everything a module links is compiled to be position independent; calls
# within a file still bind to it, so the programs' code is as fast as before
# (the module's copy of a file the program has is never entered: calls from
# outside a file resolve to the program's).
function(scaler_position_independent target)
  if(NOT TARGET ${target})
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT type STREQUAL "STATIC_LIBRARY")
    return()
  endif()
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(${target} PRIVATE -fno-semantic-interposition)
  get_target_property(deps ${target} LINK_LIBRARIES)
  foreach(dep IN LISTS deps)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" dep "${dep}")
    scaler_position_independent(${dep})
  endforeach()
endfunction()

function(scaler_module name entry lib)
  add_library(scaler-${name} MODULE ${entry})
  target_link_libraries(scaler-${name} PRIVATE ${lib} scaler_module_identity)
  set_target_properties(scaler-${name} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib/scaler-demos)
  install(TARGETS scaler-${name} LIBRARY DESTINATION lib/scaler-demos)
  scaler_position_independent(${lib})
  add_dependencies(scaler_modules scaler-${name})
  set_property(GLOBAL APPEND PROPERTY SCALER_MODULES scaler-${name})
endfunction()
