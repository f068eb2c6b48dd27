/*
 * Checks a shader asset from its text to its runtime form: names, property defaults, queue and
 * passes, the error form that unusable text leaves it on, and the stored form. Shaders come from
 * the fixture's Make, and SetTextCapturingConsole gives an existing one new text and returns what
 * that printed. WriteObject and ReadObject carry an asset through the binary transfers in memory.
 * An asset read back holds its text first and gets its runtime shader from WakeUp.
 */
#include "ShaderAssetTest.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderTags.h"
#include "Runtime/Serialize/SerializeTestSupport.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Support/EngineObjects.h"
#include "Tests/Support/LogCapture.h"

namespace
{
// The bytes are taken after CompleteWriting has ended the cached write, and while the writer that
// holds them is still in scope.
Bytes WriteObject(Object& object)
{
    BlockMemoryCacheWriter writer(kMemIOTemp);
    BinaryWriteTransfer transfer(0);
    transfer.GetCachedWriter().InitWrite(writer);
    object.TransferWrite(transfer);
    transfer.GetCachedWriter().CompleteWriting();
    return StreamBytes(writer);
}

// Returns the position EndRead reports, so a caller can compare it with the size written and see
// that the read ended on the last byte.
size_t ReadObject(const Bytes& bytes, Object& object)
{
    BlockedBytes source(bytes, 64);
    BinaryReadTransfer transfer(0);
    transfer.GetCachedReader().InitRead(source.Source(), 0, bytes.size());
    object.TransferRead(transfer);
    return transfer.GetCachedReader().EndRead();
}

// The second pass has no name and a lower-case LightMode, so that finding it shows the tag match
// ignores letter case.
const char kTwoPasses[] =
    "Shader \"Test/Two\" {\n"
    "  Properties { _Color (\"Main\", Color) = (1, 0.5, 0.25, 1) _Shininess (\"Shine\", Range(0, 1)) = 0.7 }\n"
    "  SubShader { Tags { \"Queue\" = \"Transparent+1\" }\n"
    "    Pass { Name \"Base\" Color [_Color] }\n"
    "    Pass { Tags { \"LightMode\" = \"shadowcaster\" } }\n"
    "  }\n"
    "}\n";

TEST_F(ShaderAssetTest, ParsedTextGivesItsRuntimeShaderNameAndDefaults)
{
    Shader* shader = Make(kTwoPasses);
    ASSERT_TRUE(shader->IsSupported());
    EXPECT_EQ("Test/Two", shader->GetDeclaredName());
    EXPECT_STREQ("Test/Two", shader->GetName());
    const IntShader& runtime = *shader->GetRuntimeShader();
    // Transparent stands for 3000, and the +1 in the tag is added to it.
    EXPECT_EQ(3001, runtime.renderQueue);
    ASSERT_EQ(1, runtime.GetSubShaderCount());
    EXPECT_EQ(2, runtime.GetSubShader(0).GetValidPassCount());
    // Written as "Base" in the text: names are stored upper-cased, which UsePass lookups depend
    // on.
    EXPECT_EQ("BASE", runtime.GetSubShader(0).GetPass(0)->name);
    // The light-mode value matches whatever its letter case.
    EXPECT_EQ(runtime.GetSubShader(0).GetPass(1), shader->GetShadowCasterPass());
    EXPECT_EQ(nullptr, shader->GetShadowCollectorPass());

    Hueform::PropertySheet* sheet = shader->MakeProperties();
    EXPECT_EQ(Vector4f(1, 0.5F, 0.25F, 1), sheet->GetVector(FastPropertyName("_Color")));
    EXPECT_TRUE(sheet->IsColor(FastPropertyName("_Color")));
    EXPECT_FLOAT_EQ(0.7F, sheet->GetFloat(FastPropertyName("_Shininess")));
    // The caller owns the sheet MakeProperties returns and has to release it.
    sheet->Release();

    // The result is the subshader's index, 0 here, or -1 when no subshader carries the tag with
    // that value.
    EXPECT_EQ(0, shader->FindSubShaderWithTag(RegisterTag("Queue"), RegisterTag("transparent+1")));
    EXPECT_EQ(-1, shader->FindSubShaderWithTag(RegisterTag("RenderType"), RegisterTag("Opaque")));
}

TEST_F(ShaderAssetTest, TextThatCannotBeUsedGivesTheErrorForm)
{
    struct Case
    {
        const char* text;
        // The declared name follows the colon; empty text declares none, so the line ends after
        // the space.
        const char* printed;
    } cases[] = {
        {"", "Unsupported: \n"},
        {"Shader \"Broken\" { SubShader { Pass { ZTest Sometimes } } }", "Unsupported: Broken\n"},
        // Parses, but the device cannot draw its only pass's texture stages.
        {"Shader \"Refused\" { SubShader { Pass { SetTexture [_MainTex] { combine texture } } } }", "Unsupported: Refused\n"},
    };
    for (const Case& c : cases)
    {
        // Starting from a supported shader shows that bad text also takes away an earlier good
        // parse.
        Shader* shader = Make(kTwoPasses);
        ASSERT_TRUE(shader->IsSupported());
        // Set after Make, and true just for the last case, so no Make in this loop meets a
        // refusing device.
        device.refuseCombiners = std::string(c.text).find("Refused") != std::string::npos;
        EXPECT_EQ(c.printed, SetTextCapturingConsole(*shader, c.text)) << c.text;
        EXPECT_FALSE(shader->IsSupported()) << c.text;
        // The same object, not a copy: failed shaders share one error form.
        EXPECT_EQ(Shader::GetErrorShader(), shader->GetRuntimeShader());
        // The error form's queue and its one pass, as its materials report them.
        EXPECT_EQ(2000, shader->GetRuntimeShader()->renderQueue);
        EXPECT_EQ(1, shader->GetRuntimeShader()->GetSubShader(0).GetValidPassCount());
    }
}

TEST_F(ShaderAssetTest, ErrorFormDrawsConstantMagentaWithoutCulling)
{
    Shader* shader = Shader::GetDefaultShader();
    EXPECT_EQ(13, shader->GetObjectFlags());
    EXPECT_EQ(shader, Shader::GetDefaultShader());
    // The default shader stands on the error form itself, so it counts as unsupported although it
    // can draw.
    EXPECT_FALSE(shader->IsSupported());
    const Pass& pass = *shader->GetRuntimeShader()->GetSubShader(0).GetPass(0);
    ASSERT_EQ(1u, pass.stages.size());
    EXPECT_TRUE(pass.stages[0].hasConstantColor);
    Hueform::PropertySheet empty;
    // A constant colour needs no property, so an empty sheet is enough to resolve it.
    EXPECT_EQ(Vector4f(1, 0, 1, 1), pass.stages[0].constantColor.Resolve(empty));
    EXPECT_EQ(0, static_cast<const DeviceRasterState*>(pass.state.rasterState)->sourceState.cullMode);
    const int forceSupported = RegisterTag("ForceSupported");
    EXPECT_EQ(RegisterTag("True"), shader->GetRuntimeShader()->GetTag(forceSupported, true));
}

TEST_F(ShaderAssetTest, StoredFormIsTheTextAssetsUnderAShaderRoot)
{
    Shader* shader = Make(kTwoPasses);
    // Differs from the declared name, so the check after wake-up shows that "Test/Two" comes from
    // the parsed text.
    shader->SetName("asset name");
    const Bytes bytes = WriteObject(*shader);
    Shader* copy = NewObject<Shader>();
    EXPECT_EQ(bytes.size(), ReadObject(bytes, *copy));
    EXPECT_EQ(kTwoPasses, copy->GetScript());
    // Wake-up parses the text read.
    testing::internal::CaptureStdout();
    copy->WakeUp(kWakeUpLoadedOnMainThread);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(copy->IsSupported());
    EXPECT_EQ("Test/Two", copy->GetDeclaredName());

    TypeTree tree;
    TypeTreeGenerateTransfer transfer(tree, 0, shader, sizeof(Shader));
    shader->TransferTypeTree(transfer);
    EXPECT_EQ("Shader", tree.m_Type);
}
} // namespace
