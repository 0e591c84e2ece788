# What a program's link takes of this project, for the development kits
# (devel/CMakeLists.txt, the native one; devel/web.cmake, the web one).
include_guard(GLOBAL)

# Adds `target` and what it links to the lists named OURS_VAR (this
# project's targets) and THEIRS_VAR (imported ones).
function(_scaler_dev_closure target ours_var theirs_var)
  set(found_ours ${${ours_var}})
  set(found_theirs ${${theirs_var}})
  if(NOT TARGET ${target} OR target IN_LIST found_ours OR target IN_LIST found_theirs)
    return()
  endif()
  get_target_property(imported ${target} IMPORTED)
  get_target_property(type ${target} TYPE)
  set(links)
  if(imported)
    list(APPEND found_theirs ${target})
  else()
    list(APPEND found_ours ${target})
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(private ${target} LINK_LIBRARIES)
      if(private)
        list(APPEND links ${private})
      endif()
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND links ${interface})
  endif()
  foreach(link IN LISTS links)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(TARGET ${link})
      _scaler_dev_closure(${link} found_ours found_theirs)
    elseif(link MATCHES "^[A-Za-z0-9_]+::" AND NOT link IN_LIST found_theirs)
      # An imported target of another folder (Threads::Threads): the
      # package finds it again.
      list(APPEND found_theirs ${link})
    endif()
  endforeach()
  set(${ours_var} ${found_ours} PARENT_SCOPE)
  set(${theirs_var} ${found_theirs} PARENT_SCOPE)
endfunction()

