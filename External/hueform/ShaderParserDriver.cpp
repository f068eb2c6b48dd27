#include "External/hueform/ShaderParserDriver.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/ShaderLexer.h"
#include "External/hueform/ShaderParser.h"

std::unique_ptr<ParserShader> ShaderParserDriver(const char* text, size_t length, int rendererType, ShaderErrors& errors)
{
    ShaderParserState& parser = gShaderParser;
    parser.rendererType = rendererType;
    parser.ClearPrograms();
    parser.skipSubProgram = false;
    parser.passStates.clear();
    parser.passStates.push_back(std::make_unique<ParserPassState>());
    parser.errors = &errors;
    LastParsedShaderName.clear();
    std::unique_ptr<ParserShader> shader = std::make_unique<ParserShader>();
    parser.shader = shader.get();

    ShaderLexer::Begin(text, length);
    int result = ShaderParser::Parse();
    ShaderLexer::End();

    parser.shader = nullptr;
    parser.errors = nullptr;
    // A failed parse leaves the copies of the blocks it was in above the root,
    // and the programs of the pass it was in.
    parser.passStates.clear();
    parser.ClearPrograms();
    if (result != 0)
        return nullptr;
    return shader;
}
