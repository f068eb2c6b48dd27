#pragma once
#include <cstddef>

// The shader text lexer. It keeps its state in process-wide variables shared with
// the parser: one parse at a time. Token codes and the value slot
// (hueform_yylval) come from the generated grammar header.
namespace ShaderLexer
{
// Lexes a private copy of the text, from the main state at line 1.
void Begin(const char* text, size_t length);
// The next token code, 0 at the end of input; its value is left in hueform_yylval.
int NextToken();
// Frees the copy of the text.
void End();
int CurrentLine();
}

// Adds "Parse error: <message>" at the current line to the parse's errors; returns 0.
int ReportParseError(const char* message);
