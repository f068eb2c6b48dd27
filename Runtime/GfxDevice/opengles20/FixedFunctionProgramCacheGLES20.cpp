/*
 * Hands out the linked GL program for a fixed-function state. A lookup tries the whole key first;
 * on a miss each stage is looked up by its own part of the key, compiled if absent, and the pair
 * is linked into a new program. The maps own what they hold, and programs use the shaders' GL
 * names, so all three are emptied together.
 */
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramCacheGLES20.h"
#include <map>
#include <string>
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionGlslGLES20.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlslUtilsGLES20.h"

namespace
{
std::map<FixedFunctionStateGLES20, FixedFunctionProgramGLES20*, FixedFunctionStateLess> gPrograms;
std::map<FixedFunctionStateGLES20, GLuint, FixedFunctionVertexStateLess> gVertexShaders;
std::map<FixedFunctionStateGLES20, GLuint, FixedFunctionFragmentStateLess> gFragmentShaders;

// The comparator of the map passed in decides which states match, so the stored key is just the
// first state that needed this shader. GLSL text is generated only on a miss.
template<class Cache>
GLuint FindOrCompile(Cache& cache, const FixedFunctionStateGLES20& state, GLenum kind)
{
    auto found = cache.find(state);
    if (found != cache.end())
        return found->second;
    const std::string text = kind == GL_VERTEX_SHADER ? GenerateFixedFunctionVertexGlsl(state) : GenerateFixedFunctionFragmentGlsl(state);
    const GLuint shader = gGL.CreateShader(kind);
    CompileGlslShader(shader, text.c_str());
    cache.emplace(state, shader);
    return shader;
}
} // namespace

FixedFunctionProgramGLES20& GetFixedFunctionProgram(const FixedFunctionStateGLES20& state)
{
    auto found = gPrograms.find(state);
    if (found != gPrograms.end())
        return *found->second;
    const GLuint vertexShader = FindOrCompile(gVertexShaders, state, GL_VERTEX_SHADER);
    const GLuint fragmentShader = FindOrCompile(gFragmentShaders, state, GL_FRAGMENT_SHADER);
    FixedFunctionProgramGLES20* program = new FixedFunctionProgramGLES20(vertexShader, fragmentShader);
    gPrograms.emplace(state, program);
    // The map holds pointers, so this reference survives later insertions and ends only when the
    // caches are emptied.
    return *program;
}

void ForgetFixedFunctionProgramCaches()
{
    for (auto& entry : gPrograms)
    {
        // The destructor deletes any nonzero program name, so the name must be zeroed before the
        // delete.
        entry.second->ForgetGLProgram();
        delete entry.second;
    }
    gVertexShaders.clear();
    gFragmentShaders.clear();
    gPrograms.clear();
}

void ClearFixedFunctionProgramCaches()
{
    // GL only flags a shader that is still attached; it goes when its program is deleted below.
    for (auto& entry : gVertexShaders)
        gGL.DeleteShader(entry.second);
    for (auto& entry : gFragmentShaders)
        gGL.DeleteShader(entry.second);
    for (auto& entry : gPrograms)
        delete entry.second;
    gVertexShaders.clear();
    gFragmentShaders.clear();
    gPrograms.clear();
}
