# Run by the build (cmake -P): writes OUT, a linker script naming every
# symbol the modules in MODULES leave undefined, so that a program linked
# with it takes in every part of its archives a module needs. Symbols no
# archive of the program defines (the module's own libraries', libc's) are
# left alone by the linker.
set(symbols)
foreach(module IN LISTS MODULES)
  execute_process(COMMAND ${NM} -D --undefined-only ${module}
    OUTPUT_VARIABLE listing COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "[ \t]U [^\n@]+" found "${listing}")
  foreach(line IN LISTS found)
    string(REGEX REPLACE "^[ \t]U " "" symbol "${line}")
    list(APPEND symbols ${symbol})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES symbols)
list(SORT symbols)
list(JOIN symbols "\n  " body)
set(content "/* Made by the build from the modules' imports; do not edit. */\nEXTERN(\n  ${body}\n)\n")
if(NOT symbols)
  set(content "/* No modules. */\n")
endif()
# Written only when it changes, so that what includes it is not rebuilt.
file(WRITE "${OUT}.new" "${content}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
