# Ninja does not re-run AUTOMOC when a reconfigure only adds a globbed header (its
# dependency on the source list is order-only), so a new QObject header would link
# without its moc code. A file records each target's source list; when a configure
# finds the list changed, it removes the target's autogen stamp, which makes Ninja
# run AUTOMOC again.
function(kr_autogen_tracks_sources target sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.sources)
  string(REPLACE ";" "\n" content "${sources}")
  set(content "${content}\n")
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL content)
    file(WRITE ${list_file} "${content}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# kr_add_library(<target> [LINKS <libs...>] [EXCLUDE <subfolders...>])
# Builds every .cpp/.h below the calling folder into one static library.
# Subfolders named in EXCLUDE (platform layers of other systems) are left out.
function(kr_add_library target)
  cmake_parse_arguments(ARG "" "" "LINKS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(ex ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${ex}/")
  endforeach()
  set(cpp ${sources})
  list(FILTER cpp INCLUDE REGEX "\\.cpp$")
  if(NOT cpp)
    return()
  endif()
  add_library(${target} STATIC ${sources})
  kr_autogen_tracks_sources(${target} "${sources}")
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  set(links)
  foreach(lib ${ARG_LINKS})
    if(lib MATCHES "^kr_" AND NOT TARGET ${lib})
      continue()
    endif()
    list(APPEND links ${lib})
  endforeach()
  target_link_libraries(${target} PUBLIC ${links})
endfunction()
