#pragma once
#include <memory>
#include <string>
#include <vector>
#include "External/hueform/ParsedShader.h"

class ShaderErrors;

// The shader text parser. Like the lexer it keeps its state in process-wide
// variables: one parse at a time, on the main thread.
namespace ShaderParser
{
// Parses the lexer's input into gShaderParser.shader: 0 accepted, 1 rejected,
// 2 the parser's stacks could not grow ("memory exhausted").
int Parse();
}

struct ShaderParserState
{
    ParserShader* shader = nullptr;
    ShaderErrors* errors = nullptr;
    // Root state first; every open block holds a copy of the state it opened in.
    std::vector<std::unique_ptr<ParserPassState>> passStates;
    // The programs of the pass being read: 1 vertex, 2 fragment.
    std::unique_ptr<ParserProgram> programs[3];
    bool skipSubProgram = false;
    int rendererType = 0;

    ParserPassState& Top() { return *passStates.back(); }
    void PushCopyOfTop() { passStates.push_back(std::make_unique<ParserPassState>(Top())); }
    void Pop() { passStates.pop_back(); }
    void ClearPrograms();
};

extern ShaderParserState gShaderParser;
// The name after Shader in the last parse.
extern std::string LastParsedShaderName;

// True when a subprogram of that name is not meant for the renderer.
bool PlatformSkip(int rendererType, const char* subProgramName);
// False, after reporting it, for a pair of mesh channel and vertex input that cannot be wired.
bool CheckChannelBinding(int source, int target, ShaderErrors& errors);
