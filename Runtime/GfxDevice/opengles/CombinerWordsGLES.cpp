/*
 * Translates packed combiner words into GL_COMBINE texture environment calls.
 * ApplyCombinerWordsGLES compares each word with the unit's cache and passes changed ones to
 * SendWord, which splits the word into four bytes and looks up the GL names. Colour and alpha
 * words share one layout and differ in the enum set they are sent with and in the operands they
 * allow.
 */
#include "Runtime/GfxDevice/opengles/CombinerWordsGLES.h"
#include "Runtime/GfxDevice/GLFunctions.h"
#include "Runtime/GfxDevice/opengles/DeviceStateGLES.h"

namespace
{
const GLenum kSourceGL[4] = {GL_PREVIOUS, GL_TEXTURE, GL_CONSTANT, GL_PRIMARY_COLOR};
// By alpha bit + 2 x one-minus bit.
const GLenum kOperandGL[4] = {GL_SRC_COLOR, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE_MINUS_SRC_ALPHA};
const GLenum kOperationGL[8] = {GL_REPLACE, GL_MODULATE, GL_ADD, GL_ADD_SIGNED, GL_SUBTRACT, GL_INTERPOLATE, GL_DOT3_RGB, GL_DOT3_RGBA};

enum
{
    kLerpBit = 0x80,
    kOneMinusBit = 0x08,
    kAlphaBit = 0x04
};

struct CombinerNames
{
    GLenum combine;
    GLenum sources[3];
    GLenum operands[3];
    GLenum scale;
};

const CombinerNames kColorNames = {GL_COMBINE_RGB, {GL_SRC0_RGB, GL_SRC1_RGB, GL_SRC2_RGB}, {GL_OPERAND0_RGB, GL_OPERAND1_RGB, GL_OPERAND2_RGB},
                                   GL_RGB_SCALE};
const CombinerNames kAlphaNames = {GL_COMBINE_ALPHA, {GL_SRC0_ALPHA, GL_SRC1_ALPHA, GL_SRC2_ALPHA},
                                   {GL_OPERAND0_ALPHA, GL_OPERAND1_ALPHA, GL_OPERAND2_ALPHA}, GL_ALPHA_SCALE};

// GL's alpha combiner accepts only alpha operands, so the alpha bit is ignored for an alpha word.
GLenum Operand(uint32_t argument, bool alphaWord)
{
    const bool oneMinus = (argument & kOneMinusBit) != 0;
    if (alphaWord)
        return oneMinus ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return kOperandGL[((argument & kAlphaBit) != 0 ? 1 : 0) + (oneMinus ? 2 : 0)];
}

// From the top byte down a word holds scale, first argument, operation and second argument. Colour
// word 0x01010103 gives scale 1, GL_TEXTURE, GL_MODULATE and GL_PRIMARY_COLOR: the texture times
// the vertex colour.
void SendWord(uint32_t word, const CombinerNames& names, bool alphaWord)
{
    const uint32_t scale = word >> 24;
    const uint32_t first = (word >> 16) & 0xFF;
    const uint32_t operation = (word >> 8) & 0xFF;
    const uint32_t second = word & 0xFF;
    const bool lerp = (operation & kLerpBit) != 0;
    gGL.TexEnvi(GL_TEXTURE_ENV, names.combine, GLint(lerp ? GL_INTERPOLATE : kOperationGL[operation & 7]));
    gGL.TexEnvi(GL_TEXTURE_ENV, names.sources[0], GLint(kSourceGL[first & 3]));
    gGL.TexEnvi(GL_TEXTURE_ENV, names.operands[0], GLint(Operand(first, alphaWord)));
    gGL.TexEnvi(GL_TEXTURE_ENV, names.sources[1], GLint(kSourceGL[second & 3]));
    gGL.TexEnvi(GL_TEXTURE_ENV, names.operands[1], GLint(Operand(second, alphaWord)));
    if (lerp)
    {
        // For a lerp the operation's low two bits name the source of the blend factor. Operation
        // 0x82 picks GL_CONSTANT, giving first * alpha + second * (1 - alpha); 0x8A inverts that
        // alpha.
        gGL.TexEnvi(GL_TEXTURE_ENV, names.sources[2], GLint(kSourceGL[operation & 3]));
        gGL.TexEnvi(GL_TEXTURE_ENV, names.operands[2], GLint((operation & kOneMinusBit) != 0 ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA));
    }
    gGL.TexEnvf(GL_TEXTURE_ENV, names.scale, float(scale));
}
}

bool IsCombinerWordSupportedGLES(uint32_t colorWord)
{
    // These bits lie in the operation byte: the lerp bit together with 0x40 or 0x20 is refused, so
    // 0x8200 passes and 0xA200 does not.
    return !((colorWord & 0x8000u) != 0 && (colorWord & 0x6000u) != 0);
}

// The cache passed in must belong to the active texture unit, because the GL calls address that
// unit and nothing here selects it.
void ApplyCombinerWordsGLES(TextureUnitCacheGLES& unit, uint32_t colorWord, uint32_t alphaWord)
{
    if (colorWord != unit.colorCombiner)
    {
        gGL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
        SendWord(colorWord, kColorNames, false);
        unit.colorCombiner = colorWord;
        const uint32_t operation = (colorWord >> 8) & 0xFF;
        if ((operation & kLerpBit) == 0 && (operation == 6 || operation == 7))
        {
            unit.alphaCombiner = alphaWord;
            return;
        }
    }
    if (alphaWord == unit.alphaCombiner)
        return;
    SendWord(alphaWord, kAlphaNames, true);
    unit.alphaCombiner = alphaWord;
}
