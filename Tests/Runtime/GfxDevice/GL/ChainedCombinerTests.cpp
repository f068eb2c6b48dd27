// Texture stages chained through the generated fixed-function programs, drawn on Mesa:
// each stage's result is clamped to [0, 1] before the next one reads it, as the texture
// environment does, so a saturated sum scaled down later stays saturated no more.
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>
#include "External/hueform/IntShader.h"
#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/Pass.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderErrors.h"
#include "Runtime/GfxDevice/GL/GLES20DrawFixture.h"

namespace
{
// One stage: previous (the vertex colour for the first) combined with the stage's constant.
struct Stage
{
    char op; // '*' modulate, '+' add, '-' subtract, 's' add signed
    float constant;
    int scale; // 1, 2 (Double) or 4 (Quad)
};

float Combine(float previous, const Stage& stage)
{
    float value = 0.0F;
    switch (stage.op)
    {
        case '*': value = previous * stage.constant; break;
        case '+': value = previous + stage.constant; break;
        case '-': value = previous - stage.constant; break;
        case 's': value = previous + stage.constant - 0.5F; break;
    }
    return std::min(std::max(value * float(stage.scale), 0.0F), 1.0F);
}

std::string StageText(const Stage& stage)
{
    const std::string c = std::to_string(stage.constant);
    const char* op = stage.op == 's' ? " + - " : stage.op == '+' ? " + " : stage.op == '-' ? " - " : " * ";
    const char* scale = stage.scale == 2 ? " Double" : stage.scale == 4 ? " Quad" : "";
    return " SetTexture [_White] { constantColor (" + c + ", " + c + ", " + c + ", 1) combine previous" + op + "constant" + scale + " }";
}

class ChainedCombiners : public GLES20DrawFixture
{
protected:
    void TearDown() override
    {
        m_Shaders.clear();
        GLES20DrawFixture::TearDown();
    }

    // The stages drawn over the whole target from a vertex colour of grey `primary`.
    uint8_t DrawStages(const std::vector<Stage>& stages, float primary)
    {
        std::string text = "Shader \"Chain\" { SubShader { Pass { ZTest Always ZWrite Off Cull Off";
        for (const Stage& stage : stages)
            text += StageText(stage);
        text += " } } }";
        ShaderErrors errors;
        std::unique_ptr<ParserShader> parsed;
        IntShader* shader = ParseShaderSource(text.c_str(), text.size(), parsed, errors, Device().GetRenderer());
        EXPECT_NE(nullptr, shader) << text;
        if (shader == nullptr)
            return 0;
        shader->PostParse();
        m_Shaders.emplace_back(shader);
        Hueform::PropertySheet* sheet = shader->MakeProperties();
        shader->GetSubShader(0).GetPass(0)->Apply(*sheet);
        DrawImmediateQuad(primary, primary, primary, 1);
        sheet->Release();
        return ReadPixel(kSize / 2, kSize / 2)[0];
    }

private:
    std::vector<std::unique_ptr<IntShader>> m_Shaders;
};
}

TEST_F(ChainedCombiners, EachStageIsClampedBeforeTheNextReadsIt)
{
    const struct
    {
        const char* name;
        float primary;
        std::vector<Stage> stages;
    } cases[] = {
        {"add past one, then modulate", 0.75F, {{'+', 0.75F, 1}, {'*', 0.5F, 1}}},
        {"modulate, then add past one, then modulate", 0.5F, {{'*', 1.0F, 1}, {'+', 0.75F, 1}, {'*', 0.5F, 1}}},
        {"doubled past one, then modulate", 0.75F, {{'*', 1.0F, 2}, {'*', 0.5F, 1}}},
        {"quadrupled past one, then subtract", 0.5F, {{'*', 1.0F, 4}, {'-', 0.5F, 1}}},
        {"subtract below zero, then add", 0.25F, {{'-', 0.75F, 1}, {'+', 0.5F, 1}}},
        {"add signed below zero, then doubled add", 0.125F, {{'s', 0.125F, 1}, {'+', 0.25F, 2}}},
        {"doubled add past one, then add signed, then modulate", 0.5F, {{'+', 0.5F, 2}, {'s', 0.0F, 1}, {'*', 0.5F, 1}}},
        {"within range throughout", 0.5F, {{'*', 0.5F, 1}, {'+', 0.25F, 1}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        float expected = c.primary;
        for (const Stage& stage : c.stages)
            expected = Combine(expected, stage);
        ClearBlack();
        EXPECT_NEAR(expected * 255.0F, float(DrawStages(c.stages, c.primary)), 2.0F);
    }
}
