# The page of the web kit's programs: at the end of the configuration,
# index.html, web.css, web.js and programs.js beside the programs' .js in
# SCALER_PROGRAM_OUTPUT_DIRECTORY, so that that folder is a site like the
# demos' (it opens from disk, file://, too). The page is named after the
# project, and its help says what each program shows and waits for.

include_guard(GLOBAL)

# `text` with HTML's special characters as references.
function(_scaler_html var text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

function(scaler_write_web_page)
  set(site ${SCALER_PROGRAM_OUTPUT_DIRECTORY})
  file(MAKE_DIRECTORY ${site})
  file(READ ${SCALER_WEB_KIT_PAGE}/index.html page)
  _scaler_html(title "${CMAKE_PROJECT_NAME}")
  scaler_programs(programs)
  set(help "")
  foreach(name IN LISTS programs)
    get_target_property(summary ${name} SCALER_SUMMARY)
    get_target_property(keys ${name} SCALER_KEYS)
    _scaler_html(name_html "${name}")
    _scaler_html(summary "${summary}")
    _scaler_html(keys "${keys}")
    string(APPEND help "    <p><b>${name_html}</b>")
    if(summary)
      string(APPEND help ": ${summary}")
    endif()
    if(keys)
      string(APPEND help ". Keys: ${keys}")
    endif()
    string(APPEND help ".</p>\n")
  endforeach()
  string(APPEND help "    <p>To type, <span class=\"verb\">click</span> the screen. <kbd>Tab</kbd> "
                     "leaves the screen for the buttons; F11 or the button: full screen.</p>\n")
  string(REGEX REPLACE "<title>[^<]*</title>" "<title>${title}</title>" page "${page}")
  string(REGEX REPLACE "<h1>[^<]*</h1>" "<h1>${title}</h1>" page "${page}")
  string(REGEX REPLACE "(<section id=\"help\">\n).*(  </section>)" "\\1${help}\\2" page "${page}")
  file(WRITE ${site}/index.html.new "${page}")
  file(COPY_FILE ${site}/index.html.new ${site}/index.html ONLY_IF_DIFFERENT)
  file(REMOVE ${site}/index.html.new)
  foreach(file ${SCALER_WEB_KIT_PAGE}/web.css ${SCALER_WEB_KIT_PAGE}/web.js
               ${PROJECT_BINARY_DIR}/programs.js)
    get_filename_component(stem ${file} NAME)
    file(COPY_FILE ${file} ${site}/${stem} ONLY_IF_DIFFERENT)
  endforeach()
endfunction()
# After scaler_write_program_list, which writes programs.js.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL scaler_write_web_page)
