#pragma once
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/BuiltinShaderParams.h"

// The uniforms one program reads, each tied to a shader property index. The device
// fills them from property sheets before each draw.
class ProgramParameterSet
{
public:
    struct ValueParameter
    {
        int32_t name;
        int32_t location;
        int32_t count;
        uint8_t rows;      // 1 for vectors and floats, 3 or 4 for matrices
        uint8_t columns;
    };
    struct IndexEntry
    {
        int32_t name;
        int32_t position;  // into the value parameters
    };
    struct TextureParameter
    {
        int32_t name;
        int32_t location;
        int32_t dimension;
    };

    ProgramParameterSet();

    void AddValueParam(int location, int columns, const char* name);
    // A state-matrix name goes into the built-in binding table instead.
    void AddMatrixParam(int location, const char* name, int rows, int columns);
    // The i-th texture parameter uses texture unit i.
    void AddTextureParam(int location, const char* name, int dimension);

    // Sorted by property index.
    const std::vector<ValueParameter>& GetValueParams();
    const ValueParameter* FindVectorParam(int32_t propertyIndex);
    const ValueParameter* FindMatrixParam(int32_t propertyIndex);
    const std::vector<TextureParameter>& GetTextureParams() const { return m_TextureParams; }
    int GetTextureParamCount() const { return int(m_TextureParams.size()); }
    BuiltinMatrixParamBindings& GetBuiltinMatrixParams() { return m_BuiltinMatrixParams; }
    const BuiltinMatrixParamBindings& GetBuiltinMatrixParams() const { return m_BuiltinMatrixParams; }

private:
    enum SortState { kNew = 0, kUnsorted = 1, kSorted = 2 };
    void SortIfNeeded();
    const ValueParameter* Find(const std::vector<IndexEntry>& index, int32_t propertyIndex);

    std::vector<ValueParameter> m_ValueParams;
    std::vector<IndexEntry> m_VectorIndex;
    std::vector<IndexEntry> m_MatrixIndex;
    std::vector<TextureParameter> m_TextureParams;
    BuiltinMatrixParamBindings m_BuiltinMatrixParams;
    int32_t m_SortState;
};
