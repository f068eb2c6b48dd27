/*
 * Writes the GLSL ES source of a vertex and a fragment shader that reproduce fixed-function
 * lighting, fog, texture coordinates, combiners and alpha test for one state key. The generators
 * append text; colours, matrices and light values arrive as uniforms at draw time. The two shaders
 * are built separately, so the varyings for colour, fog factor and texture coordinates must be
 * declared under the same conditions and with the same types in both, or the program does not
 * link.
 */
#include "Runtime/GfxDevice/opengles20/FixedFunctionGlslGLES20.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
const char kSourceFile[] = "Runtime/GfxDevice/opengles20/FixedFunctionGlslGLES20";

enum
{
    kTexGenObject = 2,
    kTexGenCubeReflect = 4
};

// Positions of the state matrices and light vectors in the built-in tables.
enum
{
    // Light n reads its vectors at these bases plus n, so each group holds four lights: colours at
    // 0 to 3, positions at 4 to 7 and so on. The numbers must follow the order of the built-in
    // tables.
    kMatrixMVP = 0,
    kMatrixModelView = 1,
    kMatrixTexture0 = 7,
    kVectorLightColor0 = 0,
    kVectorLightPosition0 = 4,
    kVectorSpotDirection0 = 8,
    kVectorLightAtten0 = 12,
    kVectorLightModelAmbient = 16
};

std::string Num(int value)
{
    return std::to_string(value);
}

// Appends the functions that main calls for its lights. The diffuse argument is a GLSL expression,
// either the material uniform or the word vertexColor. In the second case it resolves to the
// parameter of that name, which is why the lighting functions pass it along.
void EmitLightingFunctions(std::string& s, const FixedFunctionStateGLES20& state, const char* diffuse)
{
    // With both w at 1 this is the plain difference. With a light w of 0 and a position w of 1 it
    // is the light's xyz alone, so directional lights work in the spot function too.
    s += "\nvec3 direction (vec4 from, vec4 to)\n{\n    return (to.xyz * from.w - from.xyz * to.w);\n}\n";
    s += "\nvec3 computeLighting(LightSourceParameters light, vec3 dirToLight, vec3 eyeNormal, vec4 vertexColor)\n{\n";
    s += "    float NdotL = max(dot(eyeNormal, dirToLight), 0.0);\n";
    s += std::string("    vec3 color = NdotL * ") + diffuse + ".rgb * light.diffuse.rgb;\n";
    if (state.specularEnabled)
    {
        // Surfaces facing away get no highlight. The viewer is taken to lie along +z for all
        // vertices, so the half vector does not depend on the position.
        s += "    if (NdotL > 0.0)\n    {\n";
        s += "        vec3 h = normalize(dirToLight + vec3(0.0, 0.0, 1.0));\n";
        s += "\t\tfloat HdotN = max(dot(eyeNormal, h), 0.0);\n";
        s += "        color += pow(HdotN, _glesFrontMaterial.shininess) * _glesFrontMaterial.specular.rgb * light.diffuse.rgb;\n";
        s += "    }\n";
    }
    s += "    return color;\n}\n";
    s += "\nvec3 computeDirLight(LightSourceParameters light, vec3 eyeNormal, vec4 vertexColor)\n{\n";
    // Used as a direction without normalizing, so it must arrive with unit length.
    s += "    vec3 dirToLight = light.position.xyz;\n";
    s += "    return clamp(computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
    s += "\nvec3 computeSpotLight(LightSourceParameters light, vec4 eyePosition, vec3 eyeNormal, vec4 vertexColor)\n{\n";
    s += "    vec3 dirToLight = direction(eyePosition, light.position);\n";
    s += "    float distSqr = dot(dirToLight, dirToLight);\n";
    // With atten.z 0.25 and a distance of 2, the factor is 1 / (1 + 0.25 * 4) = 0.5.
    s += "    float att = 1.0 / (1.0 + light.atten.z * distSqr);\n";
    s += "    dirToLight *= inversesqrt(distSqr);\n";
    s += "    float rho = max(dot(dirToLight, light.spotDirection), 0.0);\n";
    // atten.x is the cosine at which the cone begins to give light and atten.y the slope from
    // there. With 0.5 and 4, a cosine of 0.6 gives 0.4, and from 0.75 on the light is full. Values
    // of -1 and 1 switch the cone off: rho is at least 0, so the result clamps to 1.
    s += "    float spotAtt = (rho - light.atten.x) * light.atten.y;\n";
    s += "    spotAtt = clamp(spotAtt, 0.0, 1.0);\n";
    s += "    return clamp(att * spotAtt * computeLighting(light, dirToLight, eyeNormal, vertexColor), 0.0, 1.0);\n}\n";
}

// Kind 0 is rgba, 1 is rgb and 2 is alpha, the numbering the swizzle and target tables use too.
const char* TypeOfKind(int kind)
{
    return kind == 0 ? "vec4" : kind == 1 ? "vec3" : "float";
}
} // namespace

std::string GenerateFixedFunctionVertexGlsl(const FixedFunctionStateGLES20& state)
{
    // Collects the uses of eyePosition in the text below: non-directional lights, fog and cube
    // reflection. A new use has to be added here, or the shader names an undeclared variable.
    bool eyePositionNeeded = (state.lightingEnabled && state.lightCount > 0 && !state.onlyDirectionalLights) || state.fogMode > 0;
    for (int i = 0; i < state.texUnitCount; ++i)
        eyePositionNeeded |= state.texUnitGen[i] == kTexGenCubeReflect;

    const std::string mvp = GetBuiltinStateMatrixName(kMatrixMVP);
    const std::string modelView = GetBuiltinStateMatrixName(kMatrixModelView);
    const char* diffuse = state.useVertexColorAsAmbientAndDiffuse ? "vertexColor" : "_glesFrontMaterial.diffuse";
    const char* ambient = state.useVertexColorAsAmbientAndDiffuse ? "vertexColor" : "_glesFrontMaterial.ambient";
    const char* emission = state.useVertexColorAsEmission ? "vertexColor" : "_glesFrontMaterial.emission";

    std::string s;
    s += "uniform highp mat4 " + mvp + ";\n";
    if (eyePositionNeeded)
        s += "uniform highp mat4 " + modelView + ";\n";
    s += "attribute highp vec4 _glesVertex;\n";
    s += "attribute mediump vec3 _glesNormal;\n";
    s += state.useUniformInsteadOfVertexColor ? "uniform lowp vec4 _glesFFColor;\n" : "attribute lowp vec4 _glesColor;\n";
    s += "varying lowp vec4 v_color;\n";
    if (state.fogMode > 0)
        s += "uniform highp vec4 _glesFogParams;\nvarying lowp float _glesFogFactor;\n";
    for (int i = 0; i < state.texUnitCount; ++i)
    {
        s += "attribute highp vec4 _glesMultiTexCoord" + Num(i) + ";\n";
        // The cube test comes first here and in the fragment generator. Object-linear coordinates
        // keep four components because their divide by w happens per pixel.
        if (state.texUnitCube[i])
            s += "varying highp vec3 v_texCoord" + Num(i);
        else if (state.texUnitGen[i] == kTexGenObject)
            s += "varying highp vec4 v_texGenObjCoord" + Num(i);
        else
            s += "varying highp vec2 v_texCoord" + Num(i);
        s += ";\n";
        s += std::string("uniform highp mat4 ") + GetBuiltinStateMatrixName(kMatrixTexture0 + i) + ";\n";
    }
    if (state.lightingEnabled)
    {
        s += "struct LightModelParameters {\n    vec4 ambient;\n};\n";
        s += "struct MaterialParameters {\n    vec4 emission;\n    vec4 ambient;\n    vec4 diffuse;\n    vec4 specular;\n    float shininess;\n};\n";
        s += "uniform LightModelParameters _glesLightModel;\n";
        s += "uniform MaterialParameters _glesFrontMaterial;\n";
        if (state.lightCount > 0)
        {
            s += "struct LightSourceParameters {\n    vec4 diffuse;\n    vec4 position;\n    vec3 spotDirection;\n    vec4 atten;\n};\n";
            s += std::string("uniform vec4 ") + GetBuiltinVectorName(kVectorLightModelAmbient) + ";\n";
            // Four sets are declared whatever the light count; uniforms that main does not read
            // are inactive.
            for (int j = 0; j < 4; ++j)
            {
                s += std::string("uniform vec4 ") + GetBuiltinVectorName(kVectorLightColor0 + j) + ";\n";
                s += std::string("uniform vec4 ") + GetBuiltinVectorName(kVectorLightPosition0 + j) + ";\n";
                s += std::string("uniform vec4 ") + GetBuiltinVectorName(kVectorSpotDirection0 + j) + ";\n";
                s += std::string("uniform vec4 ") + GetBuiltinVectorName(kVectorLightAtten0 + j) + ";\n";
            }
            s += "uniform mat3 _glesNormalMatrix;\n";
            // Has to follow the structures and the material uniform, since GLSL needs names
            // declared before use.
            EmitLightingFunctions(s, state, diffuse);
        }
    }

    s += "\nvoid main()\n{\n";
    s += "    gl_Position = " + mvp + " * _glesVertex;\n";
    // Either source ends up in the same local, so the text after it need not know where the colour
    // came from.
    s += state.useUniformInsteadOfVertexColor ? "    vec4 vertexColor = _glesFFColor;\n" : "    vec4 vertexColor = _glesColor;\n";
    if (eyePositionNeeded)
        s += "    highp vec4 eyePosition  = " + modelView + " * _glesVertex;\n";
    for (int i = 0; i < state.texUnitCount; ++i)
    {
        const std::string n = Num(i);
        const std::string matrix = GetBuiltinStateMatrixName(kMatrixTexture0 + i);
        if (state.texUnitCube[i])
        {
            s += "    v_texCoord" + n + " = " + "vec3(" + matrix + " * _glesMultiTexCoord" + n + ");\n";
            if (state.texUnitGen[i] == kTexGenCubeReflect)
            {
                // The transformed coordinate serves as the normal. Its length matters, because
                // reflect expects a unit vector; ComputeTextureMatrix removes the object's scale
                // for this mode.
                s += "    vec3 n" + n + " = v_texCoord" + n + ".xyz;\n";
                s += "    v_texCoord" + n + " = reflect(eyePosition.xyz * eyePosition.w, n" + n + ");\n";
            }
        }
        else if (state.texUnitGen[i] == kTexGenObject)
            s += "    v_texGenObjCoord" + n + " = " + "(" + matrix + " * _glesMultiTexCoord" + n + ").xyzw;\n";
        else
        {
            // Divided by w per vertex, so the varying needs only two components: (2, 4, 0, 2)
            // becomes (1, 2).
            s += "    vec4 tmpTexCoord" + n + " = (" + matrix + " * _glesMultiTexCoord" + n + ").xyzw;\n";
            s += "    v_texCoord" + n + " = tmpTexCoord" + n + ".xy / tmpTexCoord" + n + ".w;\n";
        }
    }
    // Distance from the eye rather than depth, so fog does not change when the camera turns on the
    // spot.
    if (state.fogMode >= 1 && state.fogMode <= 3)
        s += "\tfloat fogFragCoord = length(eyePosition.xyz);\n";
    // A factor of 1 means no fog and 0 full fog. In mode 2, y 0.1 gives 0.5 at distance 10 and
    // 0.25 at 20. In mode 1, z -0.05 and w 1.5 give 0.5 at distance 20.
    if (state.fogMode == 2)
    {
        s += "\tfloat _fogArg = _glesFogParams.y * fogFragCoord;\n";
        s += "\t_glesFogFactor = clamp(exp2(-_fogArg), 0.0, 1.0);\n";
    }
    else if (state.fogMode == 3)
    {
        // The argument is squared, so x 0.1 gives 0.5 at distance 10 but 0.0625 at 20.
        s += "\tfloat _fogArg = _glesFogParams.x * fogFragCoord;\n";
        s += "\t_glesFogFactor = clamp(exp2(-_fogArg*_fogArg), 0.0, 1.0);\n";
    }
    else if (state.fogMode == 1)
        s += "\t_glesFogFactor = clamp(_glesFogParams.z * fogFragCoord + _glesFogParams.w, 0.0, 1.0);\n";

    if (state.lightingEnabled)
    {
        // The part that needs no light; the loop below adds each light to it.
        s += std::string("    vec3 color        = ") + emission + ".rgb + " + ambient + ".rgb * _glesLightModel.ambient.rgb;\n";
        if (state.lightCount > 0)
        {
            s += "    vec3 eyeNormal    = normalize(_glesNormalMatrix * _glesNormal);\n";
            // Stops at four because the shader declares four sets of light uniforms, even when the
            // key holds a higher count.
            for (int k = 0; k < state.lightCount && k < 4; ++k)
            {
                const std::string light = "light" + Num(k);
                s += "    LightSourceParameters " + light + ";\n";
                s += "    " + light + ".diffuse = " + GetBuiltinVectorName(kVectorLightColor0 + k) + ";\n";
                s += "    " + light + ".position = " + GetBuiltinVectorName(kVectorLightPosition0 + k) + ";\n";
                s += "    " + light + ".spotDirection = " + GetBuiltinVectorName(kVectorSpotDirection0 + k) + ".xyz;\n";
                s += "    " + light + ".atten = " + GetBuiltinVectorName(kVectorLightAtten0 + k) + ";\n";
                // One non-directional light sends all lights of the draw through the spot
                // function.
                if (state.onlyDirectionalLights)
                    s += "    color += computeDirLight(" + light + ", eyeNormal, vertexColor);\n";
                else
                    s += "    color += computeSpotLight(" + light + ", eyePosition, eyeNormal, vertexColor);\n";
            }
        }
        // Alpha comes from the diffuse colour alone; lights do not change it.
        s += std::string("    float alpha = ") + diffuse + ".a;\n";
        s += "    v_color = vec4(color, alpha);\n";
    }
    else
        s += "    v_color = vertexColor;\n";
    s += "}\n";
    return s;
}

// Appends one combiner argument. Operands 0 and 1 take the source's colour or alpha; 2 and 3 do
// the same with one minus the source. Source 1 with operand 3 and swizzle kind 1 gives (vec4(1.0)
// - texture).aaa. The names prev and texture are locals that the fragment generator declares for
// each unit.
void EmitCombinerSource(std::string& out, int unit, int swizzleKind, int operand, int source)
{
    out += "(";
    if (operand == 2 || operand == 3)
        out += "vec4(1.0) - ";
    switch (source)
    {
        case 0: out += "prev"; break;
        case 1: out += "texture"; break;
        case 2: out += "_glesTextureEnvColor" + Num(unit); break;
        case 3: out += "v_color"; break;
        default:
            ConsolePrintf("Error: Unsupported combiner source %d\n", source);
            out += "vec4(1.0)";
            break;
    }
    out += ")";
    static const char* const kColorSwizzles[] = {".rgba", ".rgb", ".a"};
    static const char* const kAlphaSwizzles[] = {".aaaa", ".aaa", ".a"};
    if (operand == 0 || operand == 2)
        out += kColorSwizzles[swizzleKind];
    else if (operand == 1 || operand == 3)
        out += kAlphaSwizzles[swizzleKind];
}

// Writes one assignment to color from a packed word. From the low bits up it holds source B in 2
// bits, operand B in 6, the operation in 8, source A in 2, operand A in 6 and the scale in 8. For
// 0x01010100 that is operation 1, source A 1, source B 0 and scale 1, so kind 0 gives color =
// clamp((texture).rgba * (prev).rgba, 0.0, 1.0).
void EmitCombiner(std::string& out, int unit, uint32_t combiner, int kind)
{
    const int sourceB = combiner & 3;
    const int operandB = (combiner >> 2) & 0x3F;
    const int sourceA = (combiner >> 16) & 3;
    const int operandA = (combiner >> 18) & 0x3F;
    const int scale = (combiner >> 24) & 0xFF;
    int sourceC = 0, operandC = 0, operation;
    // Bit 15 marks the form with a third argument. The operation byte then holds source C in bits
    // 8 and 9, operand C in 10 to 12 and the function in 13 and 14.
    if (combiner & 0x8000)
    {
        sourceC = (combiner >> 8) & 3;
        // Setting the low bit turns operand 0 into 1 and 2 into 3, so C is read from alpha.
        operandC = ((combiner >> 10) & 7) | 1;
        switch ((combiner >> 13) & 3)
        {
            case 0: operation = 5; break;
            case 1: operation = 8; break;
            case 3: operation = 9; break;
            default:
                CORVID_ERROR_AT(kSourceFile, __LINE__, "Combiner function not supported by OpenGLES, defaulting to LERP!");
                operation = 5;
                break;
        }
    }
    else
    {
        operation = (combiner >> 8) & 0xFF;
        // The dot products write all four components, so a colour call widens to rgba and an alpha
        // call writes nothing. The kind has to change before the target and type are picked from
        // it.
        if (operation == 6 || operation == 7)
        {
            if (kind == 2)
                return;
            kind = 0;
        }
    }

    static const char* const kTargets[] = {"", ".rgb", ".a"};
    // Each stage's result is clamped to [0, 1] before the next stage reads it, as the
    // texture environment of fixed-function hardware does.
    out += std::string("        color") + kTargets[kind] + " = clamp(";
    auto A = [&](int k) { EmitCombinerSource(out, unit, k, operandA, sourceA); };
    auto B = [&](int k) { EmitCombinerSource(out, unit, k, operandB, sourceB); };
    auto C = [&](int k) { EmitCombinerSource(out, unit, k, operandC, sourceC); };
    const char* type = TypeOfKind(kind);
    // Sums and differences carry their own brackets, because the scale may follow them as a
    // factor.
    switch (operation)
    {
        case 0: A(kind); break;
        case 1: A(kind); out += " * "; B(kind); break;
        case 2: out += "("; A(kind); out += " + "; B(kind); out += ")"; break;
        case 3: out += "("; A(kind); out += " + "; B(kind); out += std::string(" - ") + type + "(0.5)" + ")"; break;
        case 4: out += "("; A(kind); out += " - "; B(kind); out += ")"; break;
        // C at 1 gives A and at 0 gives B, which is why B comes first in mix.
        case 5: out += "mix("; B(kind); out += ", "; A(kind); out += ", "; C(2); out += ")"; break;
        case 6:
            // Equals the dot product of both colours after expanding 0 to 1 into -1 to 1. For two
            // inputs of (0.5, 0.5, 1) it is 4 * 0.25 = 1. Alpha comes from source A here, while
            // operation 7 puts the dot product there too.
            out += std::string(type) + "(vec3(4.0 * dot(";
            A(1); out += " - vec3(0.5), "; B(1); out += " - vec3(0.5))), "; A(2); out += ")";
            break;
        case 7:
            out += std::string(type) + "(4.0 * dot(";
            A(1); out += " - vec3(0.5), "; B(1); out += " - vec3(0.5)))";
            break;
        case 8: out += "("; A(kind); out += " * "; C(kind); out += " + "; B(kind); out += ")"; break;
        case 9: out += "("; A(kind); out += " * "; C(kind); out += " - "; B(kind); out += ")"; break;
        default:
            ReportLogMessageString(FormatString("Error: Unsupported combiner operation %d\n", operation), 0, kSourceFile, __LINE__, kLogModeError, 0);
            out += std::string(type) + "(1.0)";
            break;
    }
    // The scale sits inside the clamp, so a product of 0.7 with scale 2 ends at 1.
    if (scale != 1)
        out += " * float(" + Num(scale) + ".0)";
    out += ", 0.0, 1.0);\n";
}

// Chains the texture units, each reading the result of the one before through prev; fog and the
// alpha test then act on the final color.
std::string GenerateFixedFunctionFragmentGlsl(const FixedFunctionStateGLES20& state)
{
    // Functions 0 and 8 let every pixel pass, so they need neither the reference uniform nor a
    // discard.
    const bool alphaTest = state.alphaTest != 0 && state.alphaTest != 8;
    std::string s;
    s += "varying lowp vec4 v_color;\n";
    if (alphaTest)
        s += "uniform lowp float _glesAlphaTestReference;\n";
    if (state.fogMode > 0)
        s += "uniform lowp vec4 _glesFogColor;\nvarying lowp float _glesFogFactor;\n";
    for (int i = 0; i < state.texUnitCount; ++i)
    {
        const std::string n = Num(i);
        if (state.texUnitCube[i])
            s += "varying highp vec3 v_texCoord" + n + ";\nuniform samplerCube u_sampler" + n + ";\n";
        else
        {
            s += (state.texUnitGen[i] == kTexGenObject ? "varying highp vec4 v_texGenObjCoord" : "varying highp vec2 v_texCoord") + n;
            s += ";\nuniform sampler2D u_sampler" + n + ";\n";
        }
        s += "uniform mediump vec4 _glesTextureEnvColor" + n + ";\n";
    }
    s += "\nvoid main()\n{\n    lowp vec4 color = v_color;\n";
    for (int i = 0; i < state.texUnitCount; ++i)
    {
        if (!state.texUnitCube[i] && state.texUnitGen[i] == kTexGenObject)
        {
            const std::string n = Num(i);
            // The local takes the name that the varying has in the other modes, so the combiner
            // text can sample every unit alike.
            s += "\thighp vec2 v_texCoord" + n + " = v_texGenObjCoord" + n + ".xy / v_texGenObjCoord" + n + ".w;\n";
        }
    }
    for (int i = 0; i < state.texUnitCount; ++i)
    {
        const std::string n = Num(i);
        // The braces give each unit its own texture and prev.
        s += "    {\n        /* Combiner " + n + " */\n";
        s += std::string("        lowp vec4 texture = ") + (state.texUnitCube[i] ? "textureCube" : "texture2D") + "(u_sampler" + n + ", v_texCoord" + n + ");\n";
        // A copy, so the alpha assignment still sees the earlier stage after the colour assignment
        // has changed color.
        s += std::string("        lowp vec4 prev = ") + (i == 0 ? "v_color" : "color") + ";\n";
        if (state.texUnitColorCombiner[i] == state.texUnitAlphaCombiner[i])
            EmitCombiner(s, i, state.texUnitColorCombiner[i], 0);
        else
        {
            EmitCombiner(s, i, state.texUnitColorCombiner[i], 1);
            EmitCombiner(s, i, state.texUnitAlphaCombiner[i], 2);
        }
        s += "    }\n";
    }
    // Alpha is left out of the fog mix, so fog does not alter the result of the alpha test.
    s += state.fogMode > 0 ? "    gl_FragColor = vec4 (mix(_glesFogColor.rgb, color.rgb, _glesFogFactor), color.a);\n" : "    gl_FragColor = color;\n";
    if (alphaTest)
    {
        // Indexed by compare function and holding the opposite test, since it selects the pixels
        // to drop. Function 5 passes alpha above the reference, so its entry is <=: with a
        // reference of 0.5, alpha 0.5 is dropped and 0.6 stays.
        static const char* const kFailing[] = {"", "", ">=", "!=", ">", "<=", "==", "<"};
        if (state.alphaTest == 1)
            s += "        discard;\n";
        else if (state.alphaTest >= 2 && state.alphaTest <= 7)
        {
            s += std::string("    if (color.a ") + kFailing[(int)state.alphaTest] + "_glesAlphaTestReference)\n";
            s += "        discard;\n";
        }
    }
    s += "}\n";
    return s;
}
