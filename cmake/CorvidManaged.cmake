# C# modules, compiled with mcs into ${CMAKE_BINARY_DIR}/Managed/. The player loads
# them from there (the data folder's "Managed"); -debug writes the symbol files
# that give stack traces their file and line.
find_program(CORVID_MCS mcs REQUIRED)
set(CORVID_MANAGED_DIR ${CMAKE_BINARY_DIR}/Managed)
file(MAKE_DIRECTORY ${CORVID_MANAGED_DIR})
add_custom_target(CorvidManagedModules ALL)

# corvid_add_managed_module(<name> SOURCE_DIR <dir> [REFERENCES <module>...])
function(corvid_add_managed_module name)
  cmake_parse_arguments(ARG "" "SOURCE_DIR" "REFERENCES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${ARG_SOURCE_DIR}/*.cs)
  set(output ${CORVID_MANAGED_DIR}/${name}.dll)
  set(refs "")
  set(ref_files "")
  foreach(r IN LISTS ARG_REFERENCES)
    list(APPEND refs -r:${CORVID_MANAGED_DIR}/${r}.dll)
    list(APPEND ref_files ${CORVID_MANAGED_DIR}/${r}.dll)
  endforeach()
  add_custom_command(OUTPUT ${output} ${CORVID_MANAGED_DIR}/${name}.dll.mdb
    COMMAND ${CORVID_MCS} -nologo -target:library -debug -optimize- -warnaserror+
            -out:${output} ${refs} ${sources}
    DEPENDS ${sources} ${ref_files}
    COMMENT "Compiling managed module ${name}.dll"
    VERBATIM)
  add_custom_target(Managed_${name} DEPENDS ${output})
  add_dependencies(CorvidManagedModules Managed_${name})
endfunction()

corvid_add_managed_module(CorvidEngine SOURCE_DIR ${CMAKE_SOURCE_DIR}/ScriptApi)
add_dependencies(CorvidEngine CorvidManagedModules)

# Script modules the managed-runtime tests and benchmarks load.
set(CORVID_TEST_SCRIPTS_DIR ${CMAKE_SOURCE_DIR}/Tests/Runtime/Mono/Managed)
if(EXISTS ${CORVID_TEST_SCRIPTS_DIR})
  corvid_add_managed_module(CorvidTestScripts SOURCE_DIR ${CORVID_TEST_SCRIPTS_DIR}/Scripts REFERENCES CorvidEngine)
  corvid_add_managed_module(CorvidTestExtra SOURCE_DIR ${CORVID_TEST_SCRIPTS_DIR}/Extra REFERENCES CorvidEngine)
endif()

# C# tests of the script-facing API, run by Tests/ScriptApi.
corvid_add_managed_module(CorvidApiTests SOURCE_DIR ${CMAKE_SOURCE_DIR}/Tests/ScriptApi/Managed REFERENCES CorvidEngine)

# The game's scripts, and their C# tests, run by Tests/Game/FrontEnd. The player's
# build compiles the scripts from the content manifest instead.
corvid_add_managed_module(CorvidGame SOURCE_DIR ${CMAKE_SOURCE_DIR}/Game REFERENCES CorvidEngine)
corvid_add_managed_module(CorvidGameTests SOURCE_DIR ${CMAKE_SOURCE_DIR}/Tests/Game/FrontEnd/Managed REFERENCES CorvidEngine CorvidGame CorvidApiTests)
