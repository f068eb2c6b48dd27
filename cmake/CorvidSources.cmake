# Engine sources are found by folder, so adding a unit means adding its file pair.
function(corvid_collect_sources out)
  set(all "")
  foreach(dir IN LISTS ARGN)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${dir})
      file(GLOB_RECURSE found CONFIGURE_DEPENDS
        ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
      list(APPEND all ${found})
    endif()
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()
