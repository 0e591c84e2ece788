# The web build has no zlib. Its console fonts are stored uncompressed, and
# host/web/zlib/zlib.h gives the font reader the calls it makes, passing a
# file through as it is, as gzread does with a file that is not compressed.
if(NOT TARGET ZLIB::ZLIB)
  add_library(ZLIB::ZLIB INTERFACE IMPORTED)
  set_target_properties(ZLIB::ZLIB PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/host/web/zlib)
endif()
set(ZLIB_FOUND TRUE)
