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

# The folders below `root` that hold files matching `pattern` (e.g. *Tests.cpp), each once.
function(corvid_folders_with root pattern out)
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${root}/${pattern})
  set(dirs "")
  foreach(f IN LISTS found)
    get_filename_component(d ${f} DIRECTORY)
    list(APPEND dirs ${d})
  endforeach()
  list(REMOVE_DUPLICATES dirs)
  set(${out} ${dirs} PARENT_SCOPE)
endfunction()
