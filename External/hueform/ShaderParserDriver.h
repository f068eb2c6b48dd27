#pragma once
#include <cstddef>
#include <memory>

class ShaderErrors;
struct ParserShader;

// Runs the lexer and parser over one shader text for the given renderer type.
// Problems go into errors; the parsed form comes back only when the text parsed.
std::unique_ptr<ParserShader> ShaderParserDriver(const char* text, size_t length, int rendererType, ShaderErrors& errors);
