# The shader text lexer and parser are generated at build time into the build tree.
find_package(BISON 3.0 REQUIRED)
find_package(FLEX 2.6 REQUIRED)

set(CORVID_GENERATED_DIR ${CMAKE_BINARY_DIR}/Generated)
set(hueformDir ${CORVID_GENERATED_DIR}/External/hueform)
file(MAKE_DIRECTORY ${hueformDir})

bison_target(HueformGrammar ${CMAKE_SOURCE_DIR}/External/hueform/ShaderGrammar.y ${hueformDir}/ShaderGrammar.cpp
  DEFINES_FILE ${hueformDir}/ShaderGrammar.h COMPILE_FLAGS "-Wall -Werror")
flex_target(HueformLexer ${CMAKE_SOURCE_DIR}/External/hueform/ShaderLexer.l ${hueformDir}/ShaderLexerScanner.cpp)
add_flex_bison_dependency(HueformLexer HueformGrammar)

target_sources(CorvidEngine PRIVATE ${BISON_HueformGrammar_OUTPUTS} ${FLEX_HueformLexer_OUTPUTS})
target_include_directories(CorvidEngine PUBLIC ${CORVID_GENERATED_DIR})
# The generated scanner carries helpers it never calls.
set_source_files_properties(${FLEX_HueformLexer_OUTPUTS} PROPERTIES COMPILE_OPTIONS "-Wno-unused-function")
