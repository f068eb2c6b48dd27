#pragma once
#include <cstdint>
#include <vector>

// Extra shader properties a renderer sets for its next draw: records pointing into
// one block of floats.
struct RendererPropertyBlock
{
    enum Kind
    {
        kVector = 1,
        kMatrix = 4
    };
    struct Record
    {
        int32_t propertyIndex;
        int32_t kind;
        int32_t offset;   // into values, in floats
    };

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
