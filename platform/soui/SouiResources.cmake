# Compiles a program's kit resources into it with windres.
#
#   soui_add_resources(<target> <folder>)
#
# <folder>/resources.list names every resource, one a line: type, name and the file's path
# relative to the folder ("#" starts a comment):
#   UIDEF   XML_INIT     uidef/init.xml
#   LAYOUT  XML_MAINWND  layout/main.xml
#   IMGX    png_btn      image/btn.png
#   ICON    ICON_LOGO    icon/logo.ico
#   values  string       values/string.xml
# Types and names are stored upper-case, as resource compilers do, so that the kit's look-ups
# ("values:string", "LAYOUT:XML_MAINWND") find them whatever their case. ICON entries become
# icon groups.

function(soui_add_resources target folder)
  get_filename_component(folder "${folder}" ABSOLUTE)
  set(list_file "${folder}/resources.list")
  if(NOT EXISTS "${list_file}")
    message(FATAL_ERROR "soui_add_resources: ${list_file} is missing")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${list_file}")
  file(STRINGS "${list_file}" lines ENCODING UTF-8)
  set(rc "#pragma code_page(65001)\n")
  set(depends "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(NOT line MATCHES "^([A-Za-z_][A-Za-z0-9_]*)[ \t]+([A-Za-z_][A-Za-z0-9_]*)[ \t]+(.+)$")
      message(FATAL_ERROR "soui_add_resources: bad line in ${list_file}: ${line}")
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" type)
    string(TOUPPER "${CMAKE_MATCH_2}" name)
    set(path "${folder}/${CMAKE_MATCH_3}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "soui_add_resources: ${path} is missing")
    endif()
    string(APPEND rc "${name} ${type} \"${path}\"\n")
    list(APPEND depends "${path}")
  endforeach()
  set(rc_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_kit_resources.rc")
  file(GENERATE OUTPUT "${rc_file}" CONTENT "${rc}")
  set_source_files_properties("${rc_file}" PROPERTIES OBJECT_DEPENDS "${depends}")
  target_sources(${target} PRIVATE "${rc_file}")
endfunction()
