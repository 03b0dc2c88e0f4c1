# Ninja does not re-run AUTOMOC when a reconfigure only adds a globbed header, so
# a new QObject header would link without its moc code. A file holding the source
# list, rewritten only when the list changes, makes autogen depend on that list.
function(kr_autogen_tracks_sources target sources)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.sources)
  string(REPLACE ";" "\n" content "${sources}")
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}\n" @ONLY)
  set_property(TARGET ${target} APPEND PROPERTY AUTOGEN_TARGET_DEPENDS ${list_file})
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
