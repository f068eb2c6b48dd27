/*
 * Checks how shaders reach one another by name, through UsePass, Fallback and
 * FindParsedShaderByName, and what they share afterwards. Passes are shared by pointer and
 * counted, not copied. A lookup that meets a shader whose parse is pending parses it on the spot,
 * while a shader in the middle of its own parse is not found. The shader being named has to exist
 * before the text that names it is parsed. LastParsedShaderName is global, so a nested parse must
 * leave it as it was.
 */
#include "ShaderAssetTest.h"
#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/ParsedShader.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderParser.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Tests/Support/EngineObjects.h"

namespace
{
// Once upper-cased, passes 0 and 2 are both BASE with ADD between them, so a correct match takes
// two passes and skips one.
const char kOther[] =
    "Shader \"Other\" { SubShader { Pass { Name \"Base\" Color (1, 0, 0, 1) } Pass { Name \"Add\" } Pass { Name \"BASE\" } } }";

// The second subshader stays whatever UsePass finds: two subshaders in the result mean the path
// was resolved, one means it was dropped.
std::string UsingPass(const std::string& name, const std::string& path)
{
    return "Shader \"" + name + "\" { SubShader { UsePass \"" + path + "\" } SubShader { Pass { Name \"OWN\" } } }";
}

TEST_F(ShaderAssetTest, UsePassSharesTheNamedPassesOfTheFirstSubShader)
{
    Shader* other = Make(kOther, "Other");
    const SubShader& source = other->GetRuntimeShader()->GetSubShader(0);

    Shader* user = Make(UsingPass("User", "Other/BASE"));
    ASSERT_TRUE(user->IsSupported());
    const IntShader& runtime = *user->GetRuntimeShader();
    ASSERT_EQ(2, runtime.GetSubShaderCount());
    // Both passes named BASE, shared with the shader that defines them.
    const SubShader& used = runtime.GetSubShader(0);
    ASSERT_EQ(2, used.GetValidPassCount());
    EXPECT_EQ(source.GetPass(0), used.GetPass(0));
    EXPECT_EQ(source.GetPass(2), used.GetPass(1));
    // One reference is held by the defining shader and one by the user.
    EXPECT_EQ(2, source.GetPass(0)->GetRefCount());
    // Two passes were taken from the same shader, yet its ID is listed once.
    EXPECT_EQ(std::vector<InstanceID>{other->GetInstanceID()}, runtime.referencedShaders);

    // Pass names were upper-cased when parsed: a name in other letters finds nothing and the subshader goes.
    struct Case
    {
        const char* path;
    } dropped[] = {{"Other/Base"}, {"Other/MISSING"}, {"Nowhere/BASE"}};
    // The three paths miss in turn by letter case, by pass name and by shader name; none of them
    // makes the whole shader unsupported.
    for (const Case& c : dropped)
    {
        Shader* shader = Make(UsingPass("Dropping", c.path));
        ASSERT_TRUE(shader->IsSupported()) << c.path;
        ASSERT_EQ(1, shader->GetRuntimeShader()->GetSubShaderCount()) << c.path;
        EXPECT_EQ("OWN", shader->GetRuntimeShader()->GetSubShader(0).GetPass(0)->name) << c.path;
    }
    // Destroying the user gives back its reference and leaves the pass to its owner.
    DestroyObjectNow(user);
    EXPECT_EQ(1, source.GetPass(0)->GetRefCount());
}

TEST_F(ShaderAssetTest, UsePassPathWithoutAShaderPartIsAnError)
{
    ShaderErrors errors;
    std::unique_ptr<ParserShader> parsed;
    // The first path has an empty shader part and the second has no slash. Both must be reported,
    // so parsing goes on past the first error.
    const std::string text = "Shader \"Bad\" { SubShader { UsePass \"/BASE\" } SubShader { UsePass \"BASE\" } }";
    EXPECT_EQ(nullptr, ParseShaderSource(text.c_str(), text.size(), parsed, errors, 0));
    int reports = 0;
    // Each comparison adds 0 or 1, so other messages in the list do not disturb the count.
    for (const ShaderError& error : errors.GetErrors())
        reports += error.message == "UsePass: unable to separate shader/passname part in '/BASE'" ||
            error.message == "UsePass: unable to separate shader/passname part in 'BASE'";
    EXPECT_EQ(2, reports);
}

TEST_F(ShaderAssetTest, UsePassTakesShaderNamesOfAnyLength)
{
    const std::string longName(300, 'n');
    Make("Shader \"" + longName + "\" { SubShader { Pass { Name \"BASE\" } } }", longName.c_str());
    Shader* user = Make(UsingPass("User", longName + "/BASE"));
    // Two subshaders mean the 300-letter name was matched in full; a cut name would drop the first
    // and leave one.
    EXPECT_EQ(2, user->GetRuntimeShader()->GetSubShaderCount());
}

TEST_F(ShaderAssetTest, AShaderBeingParsedIsNotFoundByItsOwnText)
{
    // Its own unnamed pass would match the empty pass name of the old form.
    Shader* self = Make("Shader \"Self\" { SubShader { Pass { } } }", "Self");
    ASSERT_TRUE(self->IsSupported());
    // The path has an empty pass name. As the lookup cannot see Self during its own parse, the
    // only subshader goes and the error form is left.
    SetTextCapturingConsole(*self, "Shader \"Self\" { SubShader { UsePass \"Self/\" } }");
    EXPECT_FALSE(self->IsSupported());

    // A names B, B names A: B's parse, started from A's, cannot see A.
    Shader* b = Make("", "B");
    // The qualified call uses the base class's setter, and the loading-thread wake-up then leaves
    // B pending. B's own pass P gives it something to keep and A something to take.
    b->TextAsset::SetScriptText("Shader \"B\" { SubShader { UsePass \"A/P\" } SubShader { Pass { Name \"P\" } } }", false);
    b->WakeUpOnLoadingThread();
    ASSERT_TRUE(b->IsParsePending());
    Shader* a = Make("Shader \"A\" { SubShader { Pass { Name \"P\" } } }", "A");
    // Only a shader still on the error form waits for the main thread.
    a->WakeUpOnLoadingThread();
    EXPECT_FALSE(a->IsParsePending());
    LastParsedShaderName = "outer";
    // A's parse looks up B and so parses it. B's path "A/P" finds nothing because A is still being
    // parsed, so B keeps one subshader. A then takes P from B and ends with two.
    SetTextCapturingConsole(*a, UsingPass("A", "B/P"));
    // The nested parse of B must not leave its name on A.
    EXPECT_EQ("A", a->GetDeclaredName());
    EXPECT_FALSE(b->IsParsePending());
    ASSERT_EQ(1, b->GetRuntimeShader()->GetSubShaderCount());
    ASSERT_EQ(2, a->GetRuntimeShader()->GetSubShaderCount());
    EXPECT_EQ(b->GetRuntimeShader()->GetSubShader(0).GetPass(0), a->GetRuntimeShader()->GetSubShader(0).GetPass(0));

    InstanceID found = kInstanceIDNone;
    LastParsedShaderName = "outer";
    // With its parse finished, A can be found by name again.
    EXPECT_EQ(a->GetRuntimeShader(), FindParsedShaderByName("A", &found));
    EXPECT_EQ(a->GetInstanceID(), found);
    EXPECT_EQ("outer", LastParsedShaderName);
}

TEST_F(ShaderAssetTest, AnOldNameFindsAndParsesThePendingShader)
{
    Shader* loading = Make("", "VertexLit");
    loading->TextAsset::SetScriptText("Shader \"VertexLit\" { SubShader { Pass { Lighting On } } }", false);
    loading->WakeUpOnLoadingThread();
    ASSERT_TRUE(loading->IsParsePending());
    // While a parse is pending there is no runtime shader at all, not even the error form.
    EXPECT_EQ(nullptr, loading->GetRuntimeShader());

    LastParsedShaderName = "caller";
    InstanceID found = kInstanceIDNone;
    testing::internal::CaptureStdout();
    // The leading space belongs to the old name; the lookup still reaches "VertexLit" and parses
    // it before returning.
    IntShader* runtime = FindParsedShaderByName(" VertexLit", &found);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ("caller", LastParsedShaderName);
    EXPECT_FALSE(loading->IsParsePending());
    EXPECT_TRUE(loading->IsSupported());
    EXPECT_EQ(loading->GetRuntimeShader(), runtime);
    EXPECT_EQ(loading->GetInstanceID(), found);
    EXPECT_EQ(nullptr, FindParsedShaderByName("Nothing", &found));
    // A miss overwrites the ID left by the earlier hit, so callers do not keep a stale one.
    EXPECT_EQ(kInstanceIDNone, found);
}

TEST_F(ShaderAssetTest, FallbackCopiesTheFallbacksSubShadersAndKeepsItLoaded)
{
    Shader* base = Make("Shader \"Base\" { SubShader { Pass { Name \"B1\" } } Fallback \"Deepest\" }", "Base");
    Shader* deepest = Make("Shader \"Deepest\" { SubShader { Pass { Name \"D1\" } } }", "Deepest");
    // Deepest did not exist when Base was first parsed. Parsing the same text again picks it up:
    // one own subshader plus one copied makes two.
    SetTextCapturingConsole(*base, base->GetScript());
    ASSERT_EQ(2, base->GetRuntimeShader()->GetSubShaderCount());
    Shader* top = Make("Shader \"Top\" { SubShader { Pass { Blend SrcColor Zero } } Fallback \"Base\" }");
    const IntShader& runtime = *top->GetRuntimeShader();
    // Its own subshader cannot run; both fallback levels are copied.
    ASSERT_EQ(2, runtime.GetSubShaderCount());
    EXPECT_EQ("B1", runtime.GetSubShader(0).GetPass(0)->name);
    EXPECT_EQ("D1", runtime.GetSubShader(1).GetPass(0)->name);
    // The subshader list is copied, but the pass in it is still Deepest's own object.
    EXPECT_EQ(deepest->GetRuntimeShader()->GetSubShader(0).GetPass(0), runtime.GetSubShader(1).GetPass(0));
    // Just the direct fallback is recorded; Deepest is not listed although one of its passes is
    // used.
    EXPECT_EQ(std::vector<InstanceID>{base->GetInstanceID()}, runtime.referencedShaders);
}

TEST_F(ShaderAssetTest, DestroyingAShaderMadeByCodeRemovesItsName)
{
    Shader* shader = Make(kOther, "Other");
    InstanceID found = kInstanceIDNone;
    EXPECT_NE(nullptr, FindParsedShaderByName("Other", &found));
    DestroyObjectNow(shader);
    // Asks the mapper directly, because an entry that outlived the object would lead later lookups
    // to a destroyed shader.
    EXPECT_EQ(nullptr, mapper->LookupShaderByName("Other"));
}

TEST_F(ShaderAssetTest, ReloadParsesEveryShaderButTheDefaultAgain)
{
    // Static, because a lambda without captures, as a plain function pointer needs, can still use
    // it. It is cleared since it would keep its contents if the test were repeated.
    static std::vector<Corvid::Material*> s_Invalidated;
    s_Invalidated.clear();
    Shader::SetInvalidatePassCacheFunction([](Corvid::Material* material) { s_Invalidated.push_back(material); });
    Shader* shader = Make(kOther);
    Shader* defaultShader = Shader::GetDefaultShader();
    // Two users stand in for materials.
    Corvid::Material* const first = reinterpret_cast<Corvid::Material*>(0x10);
    Corvid::Material* const second = reinterpret_cast<Corvid::Material*>(0x20);
    ListNode<Corvid::Material> firstLink(first);
    ListNode<Corvid::Material> secondLink(second);
    shader->AddMaterialUser(firstLink);
    shader->AddMaterialUser(secondLink);
    // Kept for comparison and not read through, as the reload replaces the runtime shader.
    const IntShader* before = shader->GetRuntimeShader();

    testing::internal::CaptureStdout();
    Shader::ReloadAllShaders();
    testing::internal::GetCapturedStdout();
    // Both users are told once, in the order they were added.
    EXPECT_EQ((std::vector<Corvid::Material*>{first, second}), s_Invalidated);
    EXPECT_TRUE(shader->IsSupported());
    EXPECT_NE(nullptr, shader->GetRuntimeShader());
    EXPECT_NE(before, shader->GetRuntimeShader());
    // The default shader keeps the shared error form and is not queued for a parse.
    EXPECT_EQ(Shader::GetErrorShader(), defaultShader->GetRuntimeShader());
    EXPECT_FALSE(defaultShader->IsParsePending());
    // The callback is global to Shader and would otherwise stay set for later tests.
    Shader::SetInvalidatePassCacheFunction(nullptr);

    // Destroying the shader must unlink its users' nodes, which live on in this function.
    DestroyObjectNow(shader);
    EXPECT_FALSE(firstLink.IsInList());
    EXPECT_FALSE(secondLink.IsInList());
}
} // namespace
