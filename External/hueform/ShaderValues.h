#pragma once
#include <cstdint>
#include "External/hueform/FastPropertyName.h"
#include "Runtime/Math/Vector4f.h"

namespace Hueform { class PropertySheet; }

// A number of a pass's state: a literal, or a reference to a material property
// resolved against the property sheet at draw time.
struct ShaderFloatValue
{
    float value = 0.0F;
    int32_t property = -1;   // -1 = use the literal

    ShaderFloatValue() = default;
    explicit ShaderFloatValue(float literal) : value(literal) {}

    void SetValue(float literal)
    {
        value = literal;
        property = -1;
    }
    // Keeps the literal as it was.
    void SetProperty(FastPropertyName name) { property = name.index; }
    bool IsProperty() const { return property != -1; }
    // The literal, or the property's value through the sheet's lookup.
    float Resolve(const Hueform::PropertySheet& properties) const;
};

// Four such numbers, or one reference to a whole vector property.
struct ShaderVectorValue
{
    ShaderFloatValue components[4];
    int32_t vectorProperty = -1;   // -1 = use the components

    ShaderVectorValue() = default;
    ShaderVectorValue(float x, float y, float z, float w) { SetValue(Vector4f(x, y, z, w)); }

    void SetValue(const Vector4f& literal)
    {
        for (int i = 0; i < 4; ++i)
            components[i].SetValue(literal[i]);
        vectorProperty = -1;
    }
    void SetProperty(FastPropertyName name) { vectorProperty = name.index; }
    bool IsProperty() const { return vectorProperty != -1; }
    // The four resolved components, or the vector property through the sheet.
    Vector4f Resolve(const Hueform::PropertySheet& properties) const;
};
