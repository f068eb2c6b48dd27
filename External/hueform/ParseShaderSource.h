#pragma once
#include <cstddef>
#include <memory>
#include <vector>

class ChannelAssigns;
class CompiledPassProgram;
class IntShader;
class Pass;
class ShaderErrors;
class ShaderState;
class SubShader;
struct ParserChannelAssigns;
struct ParserPassState;
struct ParserProgram;
struct ParserShader;
struct ParserSubProgram;
struct ParserSubShader;
namespace Hueform
{
class Program;
struct ParserGrabPass;
struct ParserPass;
}

// The shader front end's entry: parses one shader text for the renderer and
// builds its runtime shader. Null when the text does not parse, has errors or
// leaves no subshader the device can run. The parsed form (or null) goes to
// the caller through parsed, whatever the result.
IntShader* ParseShaderSource(const char* text, size_t length, std::unique_ptr<ParserShader>& parsed, ShaderErrors& errors, int rendererType);

IntShader* BuildIntShader(const ParserShader& parsed, ShaderErrors& errors);
// Null when a UsePass of the subshader found no pass.
SubShader* BuildSubShader(const ParserSubShader& parsed, IntShader& shader, ShaderErrors& errors);
Pass* BuildPass(const Hueform::ParserPass& parsed, ShaderErrors& errors, SubShader& subShader);
Pass* BuildGrabPass(const Hueform::ParserGrabPass& parsed);
void ConvertPassState(const ParserPassState& parsed, ShaderState& state, SubShader& subShader);
void ConvertChannelAssigns(const ParserChannelAssigns& parsed, ChannelAssigns& channels);
Hueform::Program* BuildProgram(const ParserProgram& parsed, ShaderErrors& errors);
CompiledPassProgram* BuildProgramVariant(const ParserSubProgram& parsed, ShaderErrors& errors);
