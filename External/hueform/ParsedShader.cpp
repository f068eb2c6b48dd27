/*
 * Fills in the parts of the parsed form that need code: the fog defaults of a fresh pass state and
 * the helpers that append shader properties to a list. Each helper goes through AppendProperty,
 * which adds a default-constructed entry and hands it back, so the helper writes just the values
 * its type uses.
 */
#include "External/hueform/ParsedShader.h"

ParserPassState::ParserPassState()
{
    // Fog starts out bound to property names rather than constants, which is how an untouched
    // state follows the global settings.
    fogStart.SetProperty(FastPropertyName("corvid_FogStart"));
    fogEnd.SetProperty(FastPropertyName("corvid_FogEnd"));
    fogDensity.SetProperty(FastPropertyName("corvid_FogDensity"));
    fogColor.SetProperty(FastPropertyName("corvid_FogColor"));
}

static ParserProperty& AppendProperty(ParserPropertyList& list, const char* name, const char* description, ParserProperty::Type type)
{
    // The returned reference points into the vector, so it holds only until the next append to the
    // same list.
    list.emplace_back();
    ParserProperty& property = list.back();
    property.name = name;
    property.description = description;
    property.type = type;
    return property;
}

static void SetValues(ParserProperty& property, float x, float y, float z, float w)
{
    property.values[0] = x;
    property.values[1] = y;
    property.values[2] = z;
    property.values[3] = w;
}

void AddColorProperty(ParserPropertyList& list, const char* name, const char* description, float x, float y, float z, float w)
{
    SetValues(AppendProperty(list, name, description, ParserProperty::kColor), x, y, z, w);
}

void AddVectorProperty(ParserPropertyList& list, const char* name, const char* description, float x, float y, float z, float w)
{
    SetValues(AppendProperty(list, name, description, ParserProperty::kVector), x, y, z, w);
}

void AddFloatProperty(ParserPropertyList& list, const char* name, const char* description, float value)
{
    AppendProperty(list, name, description, ParserProperty::kFloat).values[0] = value;
}

void AddRangeProperty(ParserPropertyList& list, const char* name, const char* description, float value, float minimum, float maximum)
{
    // The default and both limits share one array: 0.5 between 0 and 1 is stored as {0.5, 0, 1,
    // 0}.
    SetValues(AppendProperty(list, name, description, ParserProperty::kRange), value, minimum, maximum, 0);
}

void AddTextureProperty(ParserPropertyList& list, const char* name, const char* description, const ParserTextureProperty& texture)
{
    AppendProperty(list, name, description, ParserProperty::kTexture).texture = texture;
}
