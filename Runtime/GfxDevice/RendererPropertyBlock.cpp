/*
 * Appends property values to one float array, each record noting the array's size before its value
 * goes in: a float, a vector and a matrix in turn get offsets 0, 1 and 5.
 */
#include "Runtime/GfxDevice/RendererPropertyBlock.h"

void RendererPropertyBlock::AddFloat(int32_t propertyIndex, float value)
{
    records.push_back(Record{propertyIndex, kFloat, int32_t(values.size())});
    values.push_back(value);
}

void RendererPropertyBlock::AddVector(int32_t propertyIndex, const float value[4])
{
    records.push_back(Record{propertyIndex, kVector, int32_t(values.size())});
    values.insert(values.end(), value, value + 4);
}

void RendererPropertyBlock::AddMatrix(int32_t propertyIndex, const float value[16])
{
    records.push_back(Record{propertyIndex, kMatrix, int32_t(values.size())});
    values.insert(values.end(), value, value + 16);
}
