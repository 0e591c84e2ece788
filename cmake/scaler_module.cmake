# Modules (host/module_loader.h): libscaler-NAME.so in lib/scaler-demos
# beside the programs' folder, in the build tree as when installed, loaded by
# a program when a run needs it.
#
#   scaler_module(NAME ENTRY_SOURCE LIBRARY)
#
# builds the module NAME from ENTRY_SOURCE (its SCALER_MODULE line) and
# LIBRARY (what the module does), installs it, and makes the programs depend
# on it. The module's identity, SCALER_MODULE_IDENTITY in the generated
# host/module_identity.h, is a hash of every header of host/, platform/ and
# MCGA/ (what a module may take from the program) and of the compiler and
# its flags, made again by the build whenever one
# of them changes. Once linked, the module gets the digest of its contents
# (scaler_module_digest, host/module_file.h).

set(SCALER_GENERATED_DIR ${PROJECT_BINARY_DIR}/generated)
file(GLOB_RECURSE scaler_module_headers CONFIGURE_DEPENDS
  ${PROJECT_SOURCE_DIR}/host/*.h ${PROJECT_SOURCE_DIR}/platform/*.h
  ${PROJECT_SOURCE_DIR}/MCGA/*.h)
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
target_include_directories(scaler_module_identity INTERFACE $<BUILD_INTERFACE:${SCALER_GENERATED_DIR}>)
add_dependencies(scaler_module_identity scaler_module_identity_header)

# Every module; the programs depend on it so that a build of them builds
# their modules too.
add_custom_target(scaler_modules)

# What the modules take from the host: the programs link it.
add_library(scaler_module_hosts INTERFACE)

# One host in memory: a module holds its own code alone. What it uses of
# the host (the session, the emulated PC, fonts, key tables) and of the C++
# run-time stays undefined in it and binds, when it is loaded, to the
# program's copy, which the program exports. So that every program has all
# of it, the programs' link names every symbol the modules import
# (module_imports.ld, made from the built modules), which pulls those parts
# of the host's and libstdc++'s archives in.
set(SCALER_MODULE_IMPORTS ${SCALER_GENERATED_DIR}/module_imports.ld)

# The programs' C++ run-time: libstdc++ and libgcc's unwinder linked in
# whole, which spares the loading of libstdc++.so and libgcc_s.so at every
# start. Whole, so that a library a module loads that brings libstdc++.so or
# libgcc_s.so with it (Mesa's OpenGL drivers, FFmpeg's codecs) binds all of
# its references to the program's one copy, never half to each.
# Sanitizer builds keep the shared run-time, whose allocation the sanitizers
# watch.
if(SCALER_SANITIZE)
  set(scaler_static_default OFF)
else()
  set(scaler_static_default ON)
endif()
option(SCALER_STATIC_RUNTIME "Link libstdc++ into the programs" ${scaler_static_default})
set(SCALER_PROGRAM_RUNTIME)
if(SCALER_STATIC_RUNTIME AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
    OUTPUT_VARIABLE scaler_libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libgcc_eh.a
    OUTPUT_VARIABLE scaler_libgcc_eh OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(IS_ABSOLUTE "${scaler_libstdcxx}" AND EXISTS "${scaler_libstdcxx}"
      AND IS_ABSOLUTE "${scaler_libgcc_eh}" AND EXISTS "${scaler_libgcc_eh}")
    set(SCALER_PROGRAM_RUNTIME -static-libstdc++ -static-libgcc
      -Wl,--whole-archive ${scaler_libstdcxx} ${scaler_libgcc_eh} -Wl,--no-whole-archive)
  endif()
endif()
add_custom_target(scaler_module_imports DEPENDS ${SCALER_MODULE_IMPORTS})

#   scaler_module(NAME ENTRY_SOURCE LIBRARY)
#
# The module NAME: ENTRY_SOURCE (its SCALER_MODULE line) and LIBRARY's own
# code, compiled position independent with hidden symbols; the module
# exports its entry alone. What LIBRARY links from outside (SDL2, libchafa,
# FFmpeg: imported targets, library names) is linked into the module; what
# it links of this project (the host, the emulated PC, MCGA) the programs
# provide.
function(scaler_module name entry lib)
  set(module scaler-${name})
  set_target_properties(${lib} PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_library(${module}_entry OBJECT ${entry})
  target_link_libraries(${module}_entry PRIVATE ${lib} scaler_module_identity)
  set_target_properties(${module}_entry PROPERTIES POSITION_INDEPENDENT_CODE ON
    CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
  add_dependencies(${module}_entry scaler_module_identity)

  add_library(${module} MODULE $<TARGET_OBJECTS:${module}_entry> $<TARGET_OBJECTS:${lib}>)
  get_target_property(links ${lib} INTERFACE_LINK_LIBRARIES)
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    set(ours OFF)
    if(TARGET ${link})
      get_target_property(imported ${link} IMPORTED)
      if(NOT imported)
        set(ours ON)
      endif()
    endif()
    if(ours)
      target_link_libraries(scaler_module_hosts INTERFACE ${link})
    else()
      target_link_libraries(${module} PRIVATE ${link})
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${SCALER_GENERATED_DIR}/${module}.map
    CONTENT "{ global: scaler_${name}_module; local: *; };\n")
  # Linked without the C++ run-time: it is the program's.
  set_target_properties(${module} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib/scaler-demos
    LINK_DEPENDS "${SCALER_GENERATED_DIR}/${module}.map;$<TARGET_FILE:scaler_module_digest>")
  target_link_options(${module} PRIVATE -nodefaultlibs
    -Wl,--version-script=${SCALER_GENERATED_DIR}/${module}.map)
  target_link_libraries(${module} PRIVATE m c gcc_s gcc)
  # The digest of what the loader maps, written into the module once it is
  # linked (linked again when the tool that writes it changes): a module
  # damaged since is refused before it is loaded.
  add_custom_command(TARGET ${module} POST_BUILD
    COMMAND scaler_module_digest $<TARGET_FILE:${module}> VERBATIM)
  add_dependencies(${module} scaler_module_digest)
  install(TARGETS ${module} LIBRARY DESTINATION lib/scaler-demos)
  add_dependencies(scaler_modules ${module})
  set_property(GLOBAL APPEND PROPERTY SCALER_MODULES ${module})
endfunction()

# Once every module is declared: their imports, for the programs' link.
function(scaler_module_imports)
  get_property(modules GLOBAL PROPERTY SCALER_MODULES)
  set(files)
  foreach(module IN LISTS modules)
    list(APPEND files $<TARGET_FILE:${module}>)
  endforeach()
  add_custom_command(OUTPUT ${SCALER_MODULE_IMPORTS}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DOUT=${SCALER_MODULE_IMPORTS}
      "-DMODULES=${files}" -P ${PROJECT_SOURCE_DIR}/cmake/module_imports.cmake
    DEPENDS ${modules} ${PROJECT_SOURCE_DIR}/cmake/module_imports.cmake
    COMMENT "What the modules import from the programs"
    VERBATIM)
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL scaler_module_imports)
