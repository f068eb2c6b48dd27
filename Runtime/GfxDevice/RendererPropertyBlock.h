#pragma once
#include <cstdint>
#include <vector>

// Extra shader properties a renderer sets for its draws: records pointing into
// one block of floats. A kind is the value's rows << 8 | columns.
struct RendererPropertyBlock
{
    enum Kind
    {
        kFloat = 0x101,
        kVector = 0x401,
        kMatrix = 0x404
    };
    struct Record
    {
        int32_t propertyIndex;
        int32_t kind;
        int32_t offset;   // into values, in floats
    };

    void AddFloat(int32_t propertyIndex, float value);
    void AddVector(int32_t propertyIndex, const float value[4]);
    void AddMatrix(int32_t propertyIndex, const float value[16]);
    void Clear()
    {
        records.clear();
        values.clear();
    }

    std::vector<Record> records;
    std::vector<float> values;
};
