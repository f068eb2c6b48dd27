/*
 * Turns a constant or property-backed number or vector into its value for a given sheet.
 */
#include "External/hueform/ShaderValues.h"
#include "External/hueform/PropertySheet.h"

float ShaderFloatValue::Resolve(const Hueform::PropertySheet& properties) const
{
    if (property == -1)
        return value;
    FastPropertyName name;
    name.index = property;
    return properties.GetFloat(name);
}

Vector4f ShaderVectorValue::Resolve(const Hueform::PropertySheet& properties) const
{
    // Without a vector property each component resolves alone, so constants and float properties
    // can be mixed in one vector.
    if (vectorProperty == -1)
        return Vector4f(components[0].Resolve(properties), components[1].Resolve(properties), components[2].Resolve(properties),
            components[3].Resolve(properties));
    FastPropertyName name;
    name.index = vectorProperty;
    return properties.GetVector(name);
}
