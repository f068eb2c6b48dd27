#pragma once
#include <cstdint>

// The fixed name tables of the engine-provided shader parameters. An index selects
// the value in the device's built-in parameter values: vector i, matrix i or
// texture environment i. The state matrices are not stored values but products the
// device forms per draw; a program binds its uniforms to them through a binding table.
enum
{
    kBuiltinStateMatrixCount = 16,
    kBuiltinVectorParamCount = 96,
    kBuiltinMatrixParamCount = 12,
    kBuiltinTextureParamCount = 14
};

// Indices of the vectors the devices write, in the vector table's order.
enum BuiltinVectorParam
{
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 4,
    kShaderVecLightSpotDirection0 = 8,
    kShaderVecLightAtten0 = 12,
    kShaderVecLightModelAmbient = 16,
    kShaderVecWorldSpaceLightPos0 = 17,
    kShaderVecPixelLightColor0 = 18,   // "_LightColor0": the pixel light of a forward pass
    kShaderVecScale = 40,
    kShaderVecSHAr = 41,
    kShaderVecSHAg = 42,
    kShaderVecSHAb = 43,
    kShaderVecSHBr = 44,
    kShaderVecSHBg = 45,
    kShaderVecSHBb = 46,
    kShaderVecSHC = 47,
    kShaderVec4LightPosX0 = 52,
    kShaderVec4LightPosY0 = 53,
    kShaderVec4LightPosZ0 = 54,
    kShaderVec4LightAtten0 = 55,
    kShaderVecFFColor = 79,
    kShaderVecFFTextureEnvColor0 = 80,
    kShaderVecFFMatEmission = 88,
    kShaderVecFFMatAmbient = 89,
    kShaderVecFFMatDiffuse = 90,
    kShaderVecFFMatSpecular = 91,
    kShaderVecFFMatShininess = 92,
    kShaderVecFFAlphaTestRef = 93,
    kShaderVecFFFogColor = 94,
    kShaderVecFFFogParams = 95
};

// Indices of the matrices the render loops write, in the matrix table's order.
enum BuiltinMatrixParam
{
    kShaderMatLightMatrix0 = 11
};

// Where a program reads one state matrix; location -1 = not used.
struct BuiltinMatrixParamBinding
{
    int32_t location = -1;
    int16_t rows = 0;
    int16_t columns = 0;
};

// One entry per state matrix, in the state matrix table's order.
struct BuiltinMatrixParamBindings
{
    BuiltinMatrixParamBinding entries[kBuiltinStateMatrixCount];
};

// The sorted lookup arrays; built on the first property-name registration and
// released when the property names are cleaned up. Finding builds them on demand.
void BuildBuiltinShaderParamTables();
void ReleaseBuiltinShaderParamTables();

// True and the index when the name is of that kind; aliases give their target.
bool FindBuiltinStateMatrixParam(const char* name, int* index = nullptr);
bool FindBuiltinVectorParam(const char* name, int* index = nullptr);
bool FindBuiltinMatrixParam(const char* name, int* index = nullptr);
bool FindBuiltinTextureParam(const char* name, int* index = nullptr);

// Names from the primary lists (never an alias); null outside the table.
const char* GetBuiltinStateMatrixName(int index);
const char* GetBuiltinVectorName(int index);
const char* GetBuiltinMatrixName(int index);
const char* GetBuiltinTextureName(int index);

// A state-matrix name fills its entry of the table and answers true; any other
// name leaves the table as it is.
bool BindBuiltinStateMatrix(BuiltinMatrixParamBindings& table, const char* name, int location, int rows, int columns);
