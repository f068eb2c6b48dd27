#include "External/hueform/ParseShaderSource.h"
#include "External/hueform/IntShader.h"
#include "External/hueform/Pass.h"
#include "External/hueform/Program.h"
#include "External/hueform/PropertySheet.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderParserDriver.h"
#include "External/hueform/SubShader.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramKinds.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Scripting/ScriptMapper.h"
#include "Runtime/Utilities/FormatString.h"

namespace
{
void ConvertFloat(const ShaderFloatValue& parsed, ShaderFloatValue& value, SubShader& subShader)
{
    if (parsed.property == -1)
        value.SetValue(parsed.value);
    else
    {
        value.property = parsed.property;
        subShader.AddReferencedProperty(parsed.property);
    }
}

void ConvertVector(const ShaderVectorValue& parsed, ShaderVectorValue& value, SubShader& subShader)
{
    if (parsed.vectorProperty != -1)
    {
        value.vectorProperty = parsed.vectorProperty;
        subShader.AddReferencedProperty(parsed.vectorProperty);
        return;
    }
    value.vectorProperty = -1;
    for (int i = 0; i < 4; ++i)
        ConvertFloat(parsed.components[i], value.components[i], subShader);
}

void AddDefaultProperties(const ParserShader& parsed, Hueform::PropertySheet& sheet)
{
    for (const ParserProperty& property : parsed.properties)
    {
        const FastPropertyName name(property.name.c_str());
        const Vector4f vector(property.values[0], property.values[1], property.values[2], property.values[3]);
        switch (property.type)
        {
            case ParserProperty::kColor:
                sheet.AddColorName(name);
                sheet.SetVector(name, vector);
                break;
            case ParserProperty::kVector:
                sheet.SetVector(name, vector);
                break;
            case ParserProperty::kFloat:
            case ParserProperty::kRange:
                sheet.SetFloat(name, property.values[0]);
                break;
            case ParserProperty::kTexture:
            {
                const ParserTextureProperty& texture = property.texture;
                const TexEnv declared(texture.defaultTextureName.c_str(), texture.dimension, texture.texGenMode, texture.matrixName.c_str());
                sheet.AddTextureProperty(name, declared);
                break;
            }
            default:
                break;
        }
    }
}

void AddValueAndMatrixParams(const std::vector<ParserValueBinding>& values, const std::vector<ParserMatrixBinding>& matrices, ProgramParameterSet& params)
{
    for (const ParserValueBinding& value : values)
        params.AddValueParam(value.index, value.dimension, value.name.c_str());
    for (const ParserMatrixBinding& matrix : matrices)
        params.AddMatrixParam(matrix.index, matrix.name.c_str(), matrix.rowCount, 4);
}

// Appends the passes a UsePass names; false when it names none.
bool AppendUsedPasses(const std::string& path, SubShader& subShader, IntShader& shader, ShaderErrors& errors)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
    {
        errors.AddError("UsePass: unable to separate shader/passname part in '" + path + "'", -1, false, false);
        return false;
    }
    InstanceID instanceID = kInstanceIDNone;
    const IntShader* used = FindParsedShaderByName(path.substr(0, slash), &instanceID);
    if (used == nullptr)
        return false;
    if (instanceID != kInstanceIDNone)
        shader.referencedShaders.push_back(instanceID);
    if (used->subShaders.empty())
        return false;
    std::vector<Pass*> found;
    used->subShaders[0]->CollectPassesByName(path.substr(slash + 1), found);
    for (Pass* pass : found)
        subShader.AppendPass(pass);
    return !found.empty();
}
}

IntShader* ParseShaderSource(const char* text, size_t length, std::unique_ptr<ParserShader>& parsed, ShaderErrors& errors, int rendererType)
{
    errors.RemoveTransient();
    parsed = ShaderParserDriver(text, length, rendererType, errors);
    if (parsed == nullptr || errors.HasErrors())
        return nullptr;
    IntShader* shader = BuildIntShader(*parsed, errors);
    if (shader->subShaders.empty())
    {
        if (!parsed->fallbackOff)
            errors.AddError("No subshaders can run on this graphics card", -1, true, false);
        delete shader;
        return nullptr;
    }
    return shader;
}

IntShader* BuildIntShader(const ParserShader& parsed, ShaderErrors& errors)
{
    IntShader* shader = new IntShader();
    if (parsed.fallbackName.empty() || parsed.fallbackName != parsed.name)
        shader->fallbackName = parsed.fallbackName;
    else
        errors.AddError(FormatString("can't fallback to the same shader name '%s'", parsed.name.c_str()), 0, true, false);
    shader->dependencies = parsed.dependencies;
    shader->defaultProperties = new Hueform::PropertySheet();
    AddDefaultProperties(parsed, *shader->defaultProperties);
    for (const std::unique_ptr<ParserSubShader>& subShader : parsed.subShaders)
        if (SubShader* built = BuildSubShader(*subShader, *shader, errors))
            shader->subShaders.push_back(built);
    shader->ResolveFallback(parsed.name);
    shader->ResolveDependencies(parsed.name);
    return shader;
}

SubShader* BuildSubShader(const ParserSubShader& parsed, IntShader& shader, ShaderErrors& errors)
{
    SubShader* subShader = new SubShader();
    subShader->passes.reserve(parsed.passes.size());
    for (const std::unique_ptr<Hueform::ParserBasePass>& pass : parsed.passes)
    {
        switch (pass->kind)
        {
            case Hueform::ParserBasePass::kNormal:
                subShader->AppendPass(BuildPass(static_cast<const Hueform::ParserPass&>(*pass), errors, *subShader));
                break;
            case Hueform::ParserBasePass::kGrab:
                subShader->AppendPass(BuildGrabPass(static_cast<const Hueform::ParserGrabPass&>(*pass)));
                break;
            case Hueform::ParserBasePass::kUse:
                if (!AppendUsedPasses(static_cast<const Hueform::ParserUsePass&>(*pass).passPath, *subShader, shader, errors))
                {
                    delete subShader;
                    return nullptr;
                }
                break;
            default:
                break;
        }
    }
    subShader->tags = parsed.tags;
    subShader->lod = parsed.lod;
    return subShader;
}

Pass* BuildPass(const Hueform::ParserPass& parsed, ShaderErrors& errors, SubShader& subShader)
{
    Pass* pass = new Pass(Pass::kNormal);
    ConvertPassState(parsed.state, pass->state, subShader);
    ConvertChannelAssigns(parsed.state.channels, pass->channels);
    pass->tags = parsed.state.tags;
    pass->name = parsed.state.name;
    for (int slot = 0; slot < kPassProgramSlotCount; ++slot)
        if (parsed.programs[slot] != nullptr)
        {
            Hueform::Program* program = BuildProgram(*parsed.programs[slot], errors);
            pass->state.SetProgram(slot, program, pass->channels);
            program->Release();
        }
    pass->stages.resize(parsed.stages.size());
    for (size_t i = 0; i < parsed.stages.size(); ++i)
    {
        const ParserTexStage& from = parsed.stages[i];
        TextureStage& stage = pass->stages[i];
        stage.textureProperty = from.textureProperty;
        stage.matrixProperty = from.matrixProperty;
        stage.colorCombiner = from.colorCombiner;
        stage.alphaCombiner = from.alphaCombiner;
        subShader.AddReferencedProperty(from.matrixProperty);
        if (from.hasConstantColor)
        {
            ConvertVector(from.constantColor, stage.constantColor, subShader);
            stage.hasConstantColor = true;
        }
    }
    return pass;
}

Pass* BuildGrabPass(const Hueform::ParserGrabPass& parsed)
{
    Pass* pass = new Pass(Pass::kGrab);
    pass->name = parsed.name;
    pass->tags = parsed.tags;
    if (!parsed.textureName.empty())
        pass->grabTextureName = FastPropertyName(parsed.textureName.c_str()).index;
    return pass;
}

void ConvertPassState(const ParserPassState& parsed, ShaderState& state, SubShader& subShader)
{
    ConvertFloat(parsed.shininess, state.shininess, subShader);
    state.lighting = parsed.lighting;
    state.alphaToMask = parsed.alphaToMask;
    ConvertVector(parsed.color, state.color, subShader);
    ConvertVector(parsed.diffuse, state.diffuse, subShader);
    ConvertVector(parsed.ambient, state.ambient, subShader);
    ConvertVector(parsed.specular, state.specular, subShader);
    ConvertVector(parsed.emission, state.emission, subShader);
    state.separateSpecular = parsed.separateSpecular;
    ConvertFloat(parsed.fogStart, state.fogStart, subShader);
    ConvertFloat(parsed.fogEnd, state.fogEnd, subShader);
    ConvertFloat(parsed.fogDensity, state.fogDensity, subShader);
    ConvertVector(parsed.fogColor, state.fogColor, subShader);
    state.fogMode = parsed.fogMode;
    state.colorMaterial = parsed.colorMaterial;
    ConvertFloat(parsed.alphaRef, state.alphaRef, subShader);

    GfxDevice& device = GetGfxDevice();
    BlendStateDesc blend;
    blend.srcBlend = parsed.srcBlend;
    blend.dstBlend = parsed.dstBlend;
    blend.srcBlendAlpha = parsed.srcBlendAlpha;
    blend.dstBlendAlpha = parsed.dstBlendAlpha;
    blend.blendOp = parsed.blendOp;
    blend.blendOpAlpha = parsed.blendOpAlpha;
    blend.renderTargetWriteMask = uint32_t(parsed.colorMask);
    blend.alphaTest = parsed.alphaTest;
    blend.alphaToMask = parsed.alphaToMask;
    state.blendState = device.CreateBlendState(blend);
    DepthStateDesc depth;
    depth.depthWrite = parsed.zWrite;
    depth.depthFunc = parsed.zTest;
    state.depthState = device.CreateDepthState(depth);
    RasterStateDesc raster;
    raster.cullMode = parsed.cull;
    raster.depthBias = float(int(parsed.offsetUnits));
    raster.slopeScaledDepthBias = parsed.offsetFactor;
    state.rasterState = device.CreateRasterState(raster);
}

void ConvertChannelAssigns(const ParserChannelAssigns& parsed, ChannelAssigns& channels)
{
    channels.SetRaw(parsed.sources, parsed.targetMask, parsed.sourceMask);
}

Hueform::Program* BuildProgram(const ParserProgram& parsed, ShaderErrors& errors)
{
    Hueform::Program* program = new Hueform::Program(int(parsed.subPrograms.size()));
    for (const std::unique_ptr<ParserSubProgram>& subProgram : parsed.subPrograms)
        program->AddVariant(BuildProgramVariant(*subProgram, errors), subProgram->keywordMask);
    return program;
}

CompiledPassProgram* BuildProgramVariant(const ParserSubProgram& parsed, ShaderErrors& errors)
{
    if (!IsGpuProgramTextSupported(parsed.text))
        return nullptr;
    CompiledPassProgram* compiled = CreateCompiledPassProgram(parsed.text, errors);
    if (compiled->channels.IsEmpty())
        ConvertChannelAssigns(parsed.channels, compiled->channels);
    ProgramParameterSet& params = compiled->parameterSets[0];
    AddValueAndMatrixParams(parsed.valueBindings, parsed.matrixBindings, params);
    if (!parsed.constantBuffers.empty())
        AddValueAndMatrixParams(parsed.constantBuffers[0].valueBindings, parsed.constantBuffers[0].matrixBindings, params);
    for (const ParserTextureBinding& texture : parsed.textureBindings)
        params.AddTextureParam(texture.unit, texture.name.c_str(), texture.dimension);
    if (params.GetTextureParamCount() > GetGraphicsCaps().maxTexImageUnits && compiled->program != nullptr)
        compiled->program->MarkNotSupported();
    return compiled;
}
