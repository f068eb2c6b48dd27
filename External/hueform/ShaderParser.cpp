/*
 * Defines the parser's process-wide state and two checks: whether a subprogram is skipped for the
 * renderer, and whether a mesh channel can feed a vertex input.
 */
#include "External/hueform/ShaderParser.h"
#include <cstring>
#include "External/hueform/ShaderErrors.h"
#include "Runtime/Utilities/FormatString.h"

ShaderParserState gShaderParser;
std::string LastParsedShaderName;

void ShaderParserState::ClearPrograms()
{
    for (std::unique_ptr<ParserProgram>& program : programs)
        program.reset();
}

// The pattern may occur anywhere in the name: type 0 keeps a name containing "opengl" and skips
// one without it. Type 5 skips every name; unlisted types skip none.
bool PlatformSkip(int rendererType, const char* subProgramName)
{
    const char* pattern;
    switch (rendererType)
    {
        case 0: pattern = "opengl"; break;
        case 1: pattern = "d3d9"; break;
        case 2: pattern = "d3d11"; break;
        case 3: pattern = "ps3"; break;
        case 5: return true;
        case 6: pattern = "xbox360"; break;
        // The trailing blank keeps "gles " from matching "glesdesktop ".
        case 8: pattern = "gles "; break;
        case 9: pattern = "flash"; break;
        case 10: pattern = "glesdesktop "; break;
        default: return false;
    }
    return std::strstr(subProgramName, pattern) == nullptr;
}

bool CheckChannelBinding(int source, int target, ShaderErrors& errors)
{
    enum { kVertex = 0, kNormal = 1, kColor = 2, kTexCoord = 3, kTexCoord1 = 4, kTangent = 5 };
    bool allowed;
    if (target >= 13 && target <= 28)
        allowed = true;   // generic attributes take any channel
    else if (target == 1)
        allowed = source == kVertex;
    else if (target == 3)
        allowed = source == kNormal;
    else if (target == 2)
        allowed = source == kColor;
    else if (target >= 4 && target <= 12)
        allowed = source == kTexCoord || source == kTexCoord1 || source == kTangent;
    else
        allowed = false;
    if (!allowed)
        errors.AddError(FormatString("Invalid channel binding (%d to %d)", source, target), 0, false, false);
    return allowed;
}
