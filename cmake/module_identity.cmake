# Run by the build (cmake -P): writes OUT, a header defining
# SCALER_MODULE_IDENTITY as a hash of the files listed in LIST (the headers
# the programs and their modules share) and of SALT (the compiler and its
# flags), so that a module of another build is told apart. OUT is rewritten
# only when the hash changes.
file(STRINGS "${LIST}" files)
set(all "${SALT}")
foreach(file IN LISTS files)
  file(SHA256 "${file}" hash)
  string(APPEND all "${file}:${hash}\n")
endforeach()
string(SHA256 identity "${all}")
string(SUBSTRING "${identity}" 0 32 identity)
set(content "// Made by the build from the headers modules share; do not edit.
#pragma once
#define SCALER_MODULE_IDENTITY \"${identity}\"
")
# Written only when it changes, so that what includes it is not rebuilt.
file(WRITE "${OUT}.new" "${content}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
