/* The shader text grammar. Values built by the rules are heap records handed
   up the value stack; every rule frees what it consumes, and the destructors
   below free what a failed parse leaves on the stack. */

%define api.prefix {hueform_yy}
%define api.token.prefix {TOK_}
%expect 0

%code requires {
#include <array>
#include <cstdint>
#include <string>
#include <vector>
#include "External/hueform/ParsedShader.h"

typedef std::array<float, 4> ParserDefaultVector;
}

%code {
#include <climits>
#include <cstdlib>
#include <cstring>
#include "External/hueform/ChannelAssigns.h"
#include "External/hueform/ShaderErrors.h"
#include "External/hueform/ShaderLexer.h"
#include "External/hueform/ShaderParser.h"
#include "External/hueform/ShaderTags.h"
#include "Runtime/Utilities/FormatString.h"
#include "Runtime/Utilities/Word.h"

static int hueform_yylex()
{
    return ShaderLexer::NextToken();
}

static void hueform_yyerror(const char* message)
{
    ReportParseError(message);
}

static ParserShader& Shader()
{
    return *gShaderParser.shader;
}

static ParserPassState& Top()
{
    return gShaderParser.Top();
}

static ShaderErrors& Errors()
{
    return *gShaderParser.errors;
}

// Numbers that stand for integers are truncated toward zero, and held in range.
static int Truncate(float number)
{
    if (!(number > float(INT_MIN)))
        return number != number ? 0 : INT_MIN;
    if (!(number < float(INT_MAX)))
        return INT_MAX;
    return int(number);
}

static std::string UpperCase(const char* text)
{
    std::string result(text);
    for (char& c : result)
        c = ToUpper(c);
    return result;
}

static int PropertyIndex(const char* name)
{
    return FastPropertyName(name).index;
}

static void MergeTags(ParserTagMap& into, const ParserTagMap& tags)
{
    // Keys already present keep their values.
    into.insert(tags.begin(), tags.end());
}

// A closed Material or Fog block hands its copy's fields to the state it opened in.
static ParserPassState& StateBelowTop()
{
    return *gShaderParser.passStates[gShaderParser.passStates.size() - 2];
}

static void StoreProgram(const char* type, ParserProgram* program)
{
    std::unique_ptr<ParserProgram> owned(program);
    int slot = std::strcmp(type, "vp") == 0 ? 1 : std::strcmp(type, "fp") == 0 ? 2 : 0;
    if (slot == 0)
    {
        Errors().AddError("Shader program had errors", ShaderLexer::CurrentLine(), false, false);
        return;
    }
    if (gShaderParser.programs[slot] != nullptr)
        Errors().AddError(FormatString("Shader program of type '%s' already exists", type), ShaderLexer::CurrentLine(), false, false);
    gShaderParser.programs[slot] = std::move(owned);
}

static ShaderVectorValue* MakeVector(ShaderFloatValue* x, ShaderFloatValue* y, ShaderFloatValue* z, ShaderFloatValue* w)
{
    ShaderVectorValue* vector = new ShaderVectorValue;
    vector->components[0] = *x;
    vector->components[1] = *y;
    vector->components[2] = *z;
    vector->components[3] = *w;
    delete x;
    delete y;
    delete z;
    delete w;
    return vector;
}
}

%union {
    char* str;
    float num;
    int ival;
    uint32_t word;
    ParserPropertyList* properties;
    ParserDefaultVector* defaultVector;
    ParserTextureProperty* textureProperty;
    ParserTagMap* tags;
    ParserChannelAssigns* channels;
    ShaderFloatValue* floatValue;
    ShaderVectorValue* vectorValue;
    ParserSubShader* subShader;
    ParserPassList* passes;
    Hueform::ParserBasePass* pass;
    Hueform::ParserGrabPass* grabPass;
    std::vector<ParserTexStage>* stages;
    ParserTexStage* stage;
    ParserProgram* program;
    ParserSubProgram* subProgram;
    std::vector<std::string>* strings;
    ParserPassState* passState;
}

/* Declared in the order that gives the lexer's token codes 258 and up. */
%token SHADER PASS USEPASS GRABPASS MATRIX ZTEST ALPHATEST CULL BLEND BLENDOP COLORMASK
%token SEPARATESPECULAR COMBINE ONE LERP DOT3 DOT3RGBA SETTEXTURE SUBSHADER TEXGEN
%token LIGHTMAPMODE COLOR CONSTANTCOLOR LIGHTING ALPHATOMASK MATERIAL AMBIENT DIFFUSE
%token SPECULAR EMISSION SHININESS PROPERTIES FLOAT RANGE VECTOR COLORMATERIAL ZWRITE QUAD
%token DOUBLE BINDCHANNELS BIND TAGS FOG OFFSET NAME KEYWORDS PROGRAM CATEGORY FALLBACK
%token DEPENDENCY LOD SUBPROGRAM CONSTBUFFER BINDCB DENSITY MODE ON OFF
%token <str> ID STRING PROPREF
%token <num> NUMBER
%token <ival> CULLFACE BLENDFACTOR BLENDOPVALUE CMPFUNC TEXGENMODE COLORMASKBITS CHANNEL
%token <ival> FOGMODE COMBSRC TEXDIM COLORMATMODE

%type <properties> propertiesBlock propertyList
%type <defaultVector> defaultVector
%type <textureProperty> textureOptions
%type <tags> tagList
%type <channels> bindList
%type <floatValue> floatValue
%type <vectorValue> colorValue
%type <subShader> subShader
%type <passes> passList
%type <pass> pass
%type <grabPass> grabPassBody
%type <stages> stageList
%type <stage> textureStage stageBody
%type <word> combiner
%type <ival> combSource combScale combOp onOff
%type <program> subProgramList
%type <subProgram> subProgramBody
%type <strings> stringList
%type <passState> materialList fogList

%destructor { free($$); } <str>
%destructor { delete $$; } <properties> <defaultVector> <textureProperty> <tags> <channels>
%destructor { delete $$; } <floatValue> <vectorValue> <subShader> <passes> <pass> <grabPass>
%destructor { delete $$; } <stages> <stage> <program> <subProgram> <strings>
/* Material and Fog copies belong to the pass-state stack, which the driver clears. */

%start shader

%%

shader
    : SHADER STRING
        {
            Shader().name = $2;
            LastParsedShaderName = $2;
            free($2);
            $2 = nullptr;
        }
      '{' propertiesBlock
        {
            if ($5 != nullptr)
                Shader().properties = std::move(*$5);
            delete $5;
            $5 = nullptr;
        }
      shaderItems '}'
    ;

shaderItems
    : %empty
    | shaderItems category
    | shaderItems subShader             { Shader().subShaders.emplace_back($2); }
    | shaderItems shaderOption
    ;

category
    : CATEGORY '{' { gShaderParser.PushCopyOfTop(); } stateList shaderItems '}'
        { gShaderParser.Pop(); }
    ;

subShader
    : SUBSHADER '{' { gShaderParser.PushCopyOfTop(); } passList '}'
        {
            $$ = new ParserSubShader;
            $$->tags = Top().tags;
            $$->lod = Top().lod;
            $$->passes = std::move(*$4);
            delete $4;
            gShaderParser.Pop();
        }
    ;

shaderOption
    : FALLBACK STRING                   { Shader().fallbackName = $2; free($2); }
    | FALLBACK STRING ',' NUMBER        { Shader().fallbackName = $2; free($2); }
    | FALLBACK OFF                      { Shader().fallbackOff = true; }
    | DEPENDENCY STRING '=' STRING
        {
            Shader().dependencies.emplace_back($2, $4);
            free($2);
            free($4);
        }
    ;

passList
    : stateList pass                    { $$ = new ParserPassList; $$->emplace_back($2); }
    | passList stateList pass           { $$ = $1; $$->emplace_back($3); }
    ;

pass
    : PASS '{'
        {
            gShaderParser.PushCopyOfTop();
            gShaderParser.ClearPrograms();
        }
      stateList stageList '}'
        {
            Hueform::ParserPass* pass = new Hueform::ParserPass(Top());
            for (int slot = 0; slot < 3; ++slot)
                pass->programs[slot] = std::move(gShaderParser.programs[slot]);
            pass->stages = std::move(*$5);
            delete $5;
            gShaderParser.Pop();
            $$ = pass;
        }
    | GRABPASS '{' grabPassBody '}'     { $$ = $3; }
    | USEPASS STRING                    { $$ = new Hueform::ParserUsePass($2); free($2); }
    ;

grabPassBody
    : %empty                            { $$ = new Hueform::ParserGrabPass; }
    | grabPassBody TAGS '{' tagList '}' { $$ = $1; MergeTags($$->tags, *$4); delete $4; }
    | grabPassBody NAME STRING          { $$ = $1; $$->name = UpperCase($3); free($3); }
    | grabPassBody STRING               { $$ = $1; $$->textureName = $2; free($2); }
    ;

propertiesBlock
    : %empty                            { $$ = nullptr; }
    | PROPERTIES '{' propertyList '}'   { $$ = $3; }
    ;

propertyList
    : %empty                            { $$ = new ParserPropertyList; }
    | propertyList ID '(' STRING ',' COLOR ')' '=' defaultVector
        {
            $$ = $1;
            AddColorProperty(*$$, $2, $4, (*$9)[0], (*$9)[1], (*$9)[2], (*$9)[3]);
            free($2);
            free($4);
            delete $9;
        }
    | propertyList ID '(' STRING ',' FLOAT ')' '=' defaultVector
        {
            /* A Float written with a vector default is a vector. */
            $$ = $1;
            AddVectorProperty(*$$, $2, $4, (*$9)[0], (*$9)[1], (*$9)[2], (*$9)[3]);
            free($2);
            free($4);
            delete $9;
        }
    | propertyList ID '(' STRING ',' VECTOR ')' '=' defaultVector
        {
            $$ = $1;
            AddVectorProperty(*$$, $2, $4, (*$9)[0], (*$9)[1], (*$9)[2], (*$9)[3]);
            free($2);
            free($4);
            delete $9;
        }
    | propertyList ID '(' STRING ',' FLOAT ')' '=' NUMBER
        {
            $$ = $1;
            AddFloatProperty(*$$, $2, $4, $9);
            free($2);
            free($4);
        }
    | propertyList ID '(' STRING ',' RANGE '(' NUMBER ',' NUMBER ')' ')' '=' NUMBER
        {
            $$ = $1;
            AddRangeProperty(*$$, $2, $4, $14, $8, $10);
            free($2);
            free($4);
        }
    | propertyList ID '(' STRING ',' TEXDIM ')' '=' STRING
        {
            $$ = $1;
            ParserTextureProperty texture;
            texture.defaultTextureName = $9;
            texture.dimension = $6;
            AddTextureProperty(*$$, $2, $4, texture);
            free($2);
            free($4);
            free($9);
        }
    | propertyList ID '(' STRING ',' TEXDIM ')' '=' STRING '{' textureOptions '}'
        {
            $$ = $1;
            $11->defaultTextureName = $9;
            $11->dimension = $6;
            AddTextureProperty(*$$, $2, $4, *$11);
            free($2);
            free($4);
            free($9);
            delete $11;
        }
    ;

defaultVector
    : '(' NUMBER ',' NUMBER ',' NUMBER ',' NUMBER ')'   { $$ = new ParserDefaultVector{$2, $4, $6, $8}; }
    | '(' NUMBER ',' NUMBER ',' NUMBER ')'              { $$ = new ParserDefaultVector{$2, $4, $6, 1}; }
    ;

textureOptions
    : %empty                            { $$ = new ParserTextureProperty; }
    | textureOptions TEXDIM             { $$ = $1; $$->dimension = $2; }
    | textureOptions TEXGEN TEXGENMODE  { $$ = $1; $$->texGenMode = $3; }
    | textureOptions MATRIX PROPREF     { $$ = $1; $$->matrixName = $3; free($3); }
    | textureOptions LIGHTMAPMODE       { $$ = $1; }
    ;

bindList
    : BIND STRING ',' CHANNEL
        {
            $$ = new ParserChannelAssigns;
            $$->Bind(GetShaderChannelFromName($2), $4, true, Errors());
            free($2);
        }
    | bindList BIND STRING ',' CHANNEL
        {
            $$ = $1;
            $$->Bind(GetShaderChannelFromName($3), $5, true, Errors());
            free($3);
        }
    ;

tagList
    : %empty                            { $$ = new ParserTagMap; }
    | tagList ID '=' ID                 { $$ = $1; (*$$)[RegisterTag($2)] = RegisterTag($4); free($2); free($4); }
    | tagList STRING '=' STRING         { $$ = $1; (*$$)[RegisterTag($2)] = RegisterTag($4); free($2); free($4); }
    ;

stateList
    : %empty
    | stateList stateCommand
    ;

stateCommand
    : LOD NUMBER                        { Top().lod = Truncate($2); }
    | NAME STRING                       { Top().name = UpperCase($2); free($2); }
    | TAGS '{' tagList '}'              { MergeTags(Top().tags, *$3); delete $3; }
    | BINDCHANNELS '{' bindList '}'     { Top().channels.Merge(*$3); delete $3; }
    | MATERIAL '{' materialList '}'
        {
            ParserPassState& into = StateBelowTop();
            into.diffuse = $3->diffuse;
            into.ambient = $3->ambient;
            into.specular = $3->specular;
            into.emission = $3->emission;
            into.shininess = $3->shininess;
            gShaderParser.Pop();
        }
    | FOG '{' fogList '}'
        {
            ParserPassState& into = StateBelowTop();
            into.fogColor = $3->fogColor;
            into.fogMode = $3->fogMode;
            into.fogDensity = $3->fogDensity;
            into.fogStart = $3->fogStart;
            into.fogEnd = $3->fogEnd;
            gShaderParser.Pop();
        }
    | COLOR colorValue                  { Top().color = *$2; delete $2; }
    | LIGHTING onOff                    { Top().lighting = $2; }
    | SEPARATESPECULAR onOff            { Top().separateSpecular = $2; }
    | ALPHATOMASK onOff                 { Top().alphaToMask = $2; }
    | ZWRITE onOff                      { Top().zWrite = $2; }
    | ZTEST CMPFUNC                     { Top().zTest = $2; }
    | ZTEST OFF                         { Top().zTest = 0; }
    | ALPHATEST CMPFUNC floatValue      { Top().alphaTest = $2; Top().alphaRef = *$3; delete $3; }
    | ALPHATEST OFF                     { Top().alphaTest = 0; }
    | COLORMATERIAL COLORMATMODE        { Top().colorMaterial = $2; }
    | COLORMASK COLORMASKBITS           { Top().colorMask = $2; }
    | COLORMASK OFF                     { Top().colorMask = 0; }
    | CULL CULLFACE                     { Top().cull = $2; }
    | CULL OFF                          { Top().cull = 0; }
    | BLEND BLENDFACTOR BLENDFACTOR ',' BLENDFACTOR BLENDFACTOR
        {
            Top().srcBlend = $2;
            Top().dstBlend = $3;
            Top().srcBlendAlpha = $5;
            Top().dstBlendAlpha = $6;
        }
    | BLEND BLENDFACTOR BLENDFACTOR
        {
            Top().srcBlend = Top().srcBlendAlpha = $2;
            Top().dstBlend = Top().dstBlendAlpha = $3;
        }
    | BLEND OFF
        {
            Top().srcBlend = Top().srcBlendAlpha = 1;
            Top().dstBlend = Top().dstBlendAlpha = 0;
        }
    | BLENDOP BLENDOPVALUE ',' BLENDOPVALUE { Top().blendOp = $2; Top().blendOpAlpha = $4; }
    | BLENDOP BLENDOPVALUE              { Top().blendOp = Top().blendOpAlpha = $2; }
    | OFFSET NUMBER ',' NUMBER          { Top().offsetFactor = $2; Top().offsetUnits = $4; }
    | PROGRAM STRING '{' subProgramList '}'
        {
            StoreProgram($2, $4);
            free($2);
        }
    ;

materialList
    : %empty                            { gShaderParser.PushCopyOfTop(); $$ = &Top(); }
    | materialList AMBIENT colorValue   { $$ = $1; $$->ambient = *$3; delete $3; }
    | materialList DIFFUSE colorValue   { $$ = $1; $$->diffuse = *$3; delete $3; }
    | materialList SPECULAR colorValue  { $$ = $1; $$->specular = *$3; delete $3; }
    | materialList EMISSION colorValue  { $$ = $1; $$->emission = *$3; delete $3; }
    | materialList SHININESS floatValue { $$ = $1; $$->shininess = *$3; delete $3; }
    ;

fogList
    : %empty                            { gShaderParser.PushCopyOfTop(); $$ = &Top(); }
    | fogList COLOR colorValue          { $$ = $1; $$->fogColor = *$3; delete $3; }
    | fogList MODE FOGMODE              { $$ = $1; $$->fogMode = $3; }
    | fogList DENSITY floatValue        { $$ = $1; $$->fogDensity = *$3; delete $3; }
    | fogList RANGE floatValue ',' floatValue
        {
            $$ = $1;
            $$->fogStart = *$3;
            $$->fogEnd = *$5;
            delete $3;
            delete $5;
        }
    ;

stageList
    : %empty                            { $$ = new std::vector<ParserTexStage>; }
    | stageList textureStage            { $$ = $1; $$->push_back(*$2); delete $2; }
    ;

textureStage
    : SETTEXTURE PROPREF
        {
            $$ = new ParserTexStage;
            $$->textureProperty = PropertyIndex($2);
            free($2);
        }
    | SETTEXTURE PROPREF '{' stageBody '}'
        {
            $$ = $4;
            $$->textureProperty = PropertyIndex($2);
            free($2);
        }
    ;

stageBody
    : %empty                            { $$ = new ParserTexStage; }
    | stageBody CONSTANTCOLOR colorValue
        {
            $$ = $1;
            $$->constantColor = *$3;
            $$->hasConstantColor = true;
            delete $3;
        }
    | stageBody COMBINE combiner        { $$ = $1; $$->colorCombiner = $$->alphaCombiner = $3; }
    | stageBody COMBINE combiner ',' combiner
        {
            /* Both sources of the alpha combiner read alpha. */
            $$ = $1;
            $$->colorCombiner = $3;
            $$->alphaCombiner = $5 | MakeCombinerWord(0, 4, 0, 4);
        }
    | stageBody MATRIX PROPREF          { $$ = $1; $$->matrixProperty = PropertyIndex($3); free($3); }
    ;

combiner
    : combSource combOp combSource combScale                { $$ = MakeCombinerWord($4, $1, $2, $3); }
    | combSource combScale                                  { $$ = MakeCombinerWord($2, $1, 0, 0); }
    | combSource '*' combSource combScale                   { $$ = MakeCombinerWord($4, $1, 1, $3); }
    | combSource '*' combSource '+' combSource combScale     { $$ = MakeCombinerWord($6, $1, 0xA0 + $3, $5); }
    | combSource '*' combSource '+' '-' combSource combScale { $$ = MakeCombinerWord($7, $1, 0xC0 + $3, $6); }
    | combSource '*' combSource '-' combSource combScale     { $$ = MakeCombinerWord($6, $1, 0xE0 + $3, $5); }
    ;

combSource
    : COMBSRC                           { $$ = $1; }
    | ONE '-' COMBSRC                   { $$ = $3 + 8; }
    ;

combScale
    : %empty                            { $$ = 1; }
    | DOUBLE                            { $$ = 2; }
    | QUAD                              { $$ = 4; }
    ;

combOp
    : '+'                               { $$ = 2; }
    | '+' '-'                           { $$ = 3; }
    | '-'                               { $$ = 4; }
    | DOT3                              { $$ = 6; }
    | DOT3RGBA                          { $$ = 7; }
    | LERP '(' COMBSRC ')'              { $$ = 0x80 + $3; }
    ;

floatValue
    : NUMBER                            { $$ = new ShaderFloatValue($1); }
    | PROPREF
        {
            $$ = new ShaderFloatValue(0);
            $$->SetProperty(FastPropertyName($1));
            free($1);
        }
    ;

onOff
    : ON                                { $$ = 1; }
    | OFF                               { $$ = 0; }
    ;

colorValue
    : '(' floatValue ',' floatValue ',' floatValue ',' floatValue ')'
        { $$ = MakeVector($2, $4, $6, $8); }
    | '(' floatValue ',' floatValue ',' floatValue ')'
        { $$ = MakeVector($2, $4, $6, new ShaderFloatValue(1)); }
    | PROPREF
        {
            $$ = new ShaderVectorValue;
            $$->SetProperty(FastPropertyName($1));
            free($1);
        }
    ;

subProgramList
    : %empty                            { $$ = new ParserProgram; }
    | subProgramList SUBPROGRAM STRING '{'
        {
            gShaderParser.skipSubProgram = PlatformSkip(gShaderParser.rendererType, $3);
            free($3);
            $3 = nullptr;
        }
      subProgramBody '}'
        {
            $$ = $1;
            if ($6 != nullptr)
                $$->subPrograms.emplace_back($6);
            gShaderParser.skipSubProgram = false;
        }
    | subProgramList SUBPROGRAM '{' subProgramBody '}'
        {
            $$ = $1;
            if ($4 != nullptr)
                $$->subPrograms.emplace_back($4);
        }
    ;

/* A subprogram the platform filter drops is read and its items ignored. */
subProgramBody
    : %empty                            { $$ = gShaderParser.skipSubProgram ? nullptr : new ParserSubProgram; }
    | subProgramBody STRING
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->text = $2;
            free($2);
        }
    | subProgramBody BIND STRING CHANNEL
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->channels.Bind(GetShaderChannelFromName($3), $4, false, Errors());
            free($3);
        }
    | subProgramBody FLOAT NUMBER PROPREF
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddValueBinding(Truncate($3), 1, $4);
            free($4);
        }
    | subProgramBody VECTOR NUMBER PROPREF
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddValueBinding(Truncate($3), 4, $4);
            free($4);
        }
    | subProgramBody MATRIX NUMBER PROPREF
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddMatrixBinding(Truncate($3), $4, 4);
            free($4);
        }
    | subProgramBody MATRIX NUMBER PROPREF NUMBER
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddMatrixBinding(Truncate($3), $4, Truncate($5));
            free($4);
        }
    | subProgramBody SETTEXTURE NUMBER PROPREF TEXDIM
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddTextureBinding(Truncate($3), $4, $5);
            free($4);
        }
    | subProgramBody SETTEXTURE PROPREF TEXDIM
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddTextureBinding($3, $4);
            free($3);
        }
    | subProgramBody KEYWORDS '{' stringList '}'
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->SetKeywords(*$4);
            delete $4;
        }
    | subProgramBody CONSTBUFFER STRING NUMBER
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddConstantBuffer($3, Truncate($4));
            free($3);
        }
    | subProgramBody BINDCB STRING NUMBER
        {
            $$ = $1;
            if ($$ != nullptr)
                $$->AddBufferBinding($3, Truncate($4));
            free($3);
        }
    ;

stringList
    : %empty                            { $$ = new std::vector<std::string>; }
    | stringList STRING                 { $$ = $1; $$->push_back($2); free($2); }
    ;

%%

int ShaderParser::Parse()
{
    return hueform_yyparse();
}
