/*
 * Sets the default key and defines the three orders that the program and shader caches sort by.
 * Each order chains comparisons of field groups, and the first group that differs decides. Keys of
 * which neither is less count as the same entry, so leaving a field out of an order makes states
 * that differ only there share a shader. A field that changes the generated text of a stage must
 * therefore be in that stage's order and in the whole-key order.
 */
#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"
#include <tuple>

FixedFunctionStateGLES20::FixedFunctionStateGLES20()
    : texUnitCount(0)
    , lightingEnabled(false)
    , specularEnabled(true)
    , onlyDirectionalLights(false)
    , lightCount(0)
    , fogMode(0)
    , alphaTest(0)
    , useUniformInsteadOfVertexColor(false)
    , useVertexColorAsAmbientAndDiffuse(false)
    , useVertexColorAsEmission(false)
    , reserved(0)
{
    for (int i = 0; i < kMaxUnits; ++i)
    {
        // Entries at or past texUnitCount are never compared, so leftover values there don't split
        // cache entries.
        texUnitColorCombiner[i] = ~0U;
        texUnitAlphaCombiner[i] = ~0U;
        texUnitCube[i] = false;
        texUnitGen[i] = 0;
    }
}

namespace
{
// -1 / 0 / 1 by the fields the vertex shader depends on, up to the unit count.
int CompareVertexHead(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b)
{
    auto fields = [](const FixedFunctionStateGLES20& s) {
        return std::make_tuple(s.lightingEnabled, s.specularEnabled, s.onlyDirectionalLights, s.lightCount, s.useUniformInsteadOfVertexColor,
                               s.useVertexColorAsAmbientAndDiffuse, s.useVertexColorAsEmission, s.fogMode, s.texUnitCount);
    };
    if (fields(a) < fields(b))
        return -1;
    return fields(b) < fields(a) ? 1 : 0;
}

// Per unit (cube flag, texgen mode) and, with the words, (colour word, alpha word).
int CompareUnits(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b, bool withCombiners)
{
    // Only a's count is read, so callers must have found both counts equal first. With unequal
    // counts, swapping a and b would compare a different number of units and could break the
    // strict order.
    for (int i = 0; i < a.texUnitCount && i < FixedFunctionStateGLES20::kMaxUnits; ++i)
    {
        auto unit = [i, withCombiners](const FixedFunctionStateGLES20& s) {
            // Without the combiners both words become 0 on both sides and tie, leaving the cube
            // flag and texgen mode to decide.
            return std::make_tuple(s.texUnitCube[i], s.texUnitGen[i], withCombiners ? s.texUnitColorCombiner[i] : 0U,
                                   withCombiners ? s.texUnitAlphaCombiner[i] : 0U);
        };
        if (unit(a) < unit(b))
            return -1;
        if (unit(b) < unit(a))
            return 1;
    }
    return 0;
}

// Covers the fields that the vertex order leaves out, apart from the combiner words.
int CompareFragmentTail(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b)
{
    auto fields = [](const FixedFunctionStateGLES20& s) { return std::make_tuple(s.reserved, s.alphaTest); };
    if (fields(a) < fields(b))
        return -1;
    return fields(b) < fields(a) ? 1 : 0;
}
} // namespace

bool FixedFunctionStateLess::operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const
{
    if (int c = CompareVertexHead(a, b))
        return c < 0;
    if (int c = CompareUnits(a, b, true))
        return c < 0;
    return CompareFragmentTail(a, b) < 0;
}

// Two states with 2 units that differ only in texUnitColorCombiner[1] tie here but not in the
// whole-key order: they get two programs with one vertex shader.
bool FixedFunctionVertexStateLess::operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const
{
    if (int c = CompareVertexHead(a, b))
        return c < 0;
    return CompareUnits(a, b, false) < 0;
}

bool FixedFunctionFragmentStateLess::operator()(const FixedFunctionStateGLES20& a, const FixedFunctionStateGLES20& b) const
{
    // Lighting fields are absent, so lit and unlit states can share a fragment shader. The unit
    // count must be settled here, before CompareUnits relies on it.
    auto head = [](const FixedFunctionStateGLES20& s) { return std::make_tuple(s.fogMode, s.texUnitCount); };
    if (head(a) < head(b))
        return true;
    if (head(b) < head(a))
        return false;
    if (int c = CompareUnits(a, b, true))
        return c < 0;
    return CompareFragmentTail(a, b) < 0;
}
