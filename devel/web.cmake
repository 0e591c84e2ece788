# The web kit, the package scaler-demos-web (install component "web", from
# the Emscripten build): what `emcmake cmake` needs, beside the development
# package, to build a program of one's own into a page like the demos'.
# Under share/scaler-demos/web/: the libraries a program links,
# compiled to WebAssembly, with the web backend in place of the modules;
# the CMake package ScalerDemos whose scaler_add_program writes NAME.js and
# the page beside it (cmake/); the console fonts the programs embed
# (fonts/); and the page (page/: index.html, web.css and web.js, which
# scripts/web.sh bundles into the site before it packages this). The
# headers are the development package's, in include/scaler-demos, which the
# exported targets name as the native package's do.
include(${PROJECT_SOURCE_DIR}/cmake/scaler_dev_closure.cmake)
set(kit ${CMAKE_INSTALL_DATADIR}/scaler-demos/web)

set(ours)
set(theirs)
_scaler_dev_closure(scaler_main ours theirs)
set_target_properties(scaler_main PROPERTIES EXPORT_NAME program)
install(TARGETS ${ours} EXPORT ScalerDemosWebTargets ARCHIVE DESTINATION ${kit}/lib COMPONENT web)
install(EXPORT ScalerDemosWebTargets NAMESPACE ScalerDemos:: DESTINATION ${kit}/cmake
        COMPONENT web)
# What the libraries link from outside is the web build's stand-ins (zlib,
# cmake/web/FindZLIB.cmake), compiled into them: the package names them
# as empty targets.
set(SCALER_WEB_KIT_OUTSIDE ${theirs})

set(fonts)
foreach(font IN LISTS font_files)
  get_filename_component(stem ${font} NAME)
  list(APPEND fonts ${stem})
endforeach()
set(SCALER_WEB_KIT_FONT_NAMES ${fonts})
configure_file(${PROJECT_SOURCE_DIR}/devel/web/ScalerDemosConfig.cmake.in
               ${PROJECT_BINARY_DIR}/devel/web/ScalerDemosConfig.cmake @ONLY)
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/devel/web/ScalerDemosConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_BINARY_DIR}/devel/web/ScalerDemosConfig.cmake
              ${PROJECT_BINARY_DIR}/devel/web/ScalerDemosConfigVersion.cmake
              ${PROJECT_SOURCE_DIR}/cmake/ScalerProgram.cmake
              ${PROJECT_SOURCE_DIR}/cmake/ScalerWebProgram.cmake
              ${PROJECT_SOURCE_DIR}/devel/web/ScalerWebPage.cmake
        DESTINATION ${kit}/cmake COMPONENT web)
install(FILES ${font_files} DESTINATION ${kit}/fonts COMPONENT web)
install(FILES ${PROJECT_SOURCE_DIR}/web/index.html ${PROJECT_SOURCE_DIR}/web/web.css
              ${PROJECT_BINARY_DIR}/site/web.js
        DESTINATION ${kit}/page COMPONENT web)
