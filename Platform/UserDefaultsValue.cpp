/*
 * Builds typed values and reads them back as an integer or a double. Integers share one signed
 * 64-bit member, floats and doubles one double member, and strings have their own; the type code
 * decides which member counts when a value is read or compared.
 */
#include "Platform/UserDefaultsValue.h"
#include <cstring>

// Keeps the low bits of the type's width: 200 as 'c' becomes -56, and -1 as 'I' becomes
// 4294967295.
static int64_t CutToTypeWidth(char typeCode, int64_t value)
{
    switch (typeCode)
    {
        case 'c': return int8_t(value);
        case 'C': return uint8_t(value);
        case 's': return int16_t(value);
        case 'S': return uint16_t(value);
        case 'i': return int32_t(value);
        case 'I': return uint32_t(value);
        default: return value;
    }
}

bool UserDefaultsValue::IsIntegerTypeCode(char typeCode)
{
    // strchr also finds the closing zero, so a zero code needs its own test.
    return typeCode != 0 && std::strchr("cCsSiIlLqQ", typeCode) != nullptr;
}

bool UserDefaultsValue::IsUnsignedTypeCode(char typeCode)
{
    return typeCode != 0 && std::strchr("CSILQ", typeCode) != nullptr;
}

UserDefaultsValue UserDefaultsValue::MakeInteger(char typeCode, int64_t value)
{
    UserDefaultsValue result;
    // An unknown code is stored as 'q'.
    result.m_TypeCode[0] = IsIntegerTypeCode(typeCode) ? typeCode : 'q';
    result.m_Integer = CutToTypeWidth(result.m_TypeCode[0], value);
    return result;
}

UserDefaultsValue UserDefaultsValue::MakeFloat(float value)
{
    UserDefaultsValue result;
    result.m_TypeCode[0] = 'f';
    result.m_Real = value;
    return result;
}

UserDefaultsValue UserDefaultsValue::MakeDouble(double value)
{
    UserDefaultsValue result;
    result.m_TypeCode[0] = 'd';
    result.m_Real = value;
    return result;
}

UserDefaultsValue UserDefaultsValue::MakeString(std::string value)
{
    UserDefaultsValue result;
    result.m_String = std::move(value);
    return result;
}

int64_t UserDefaultsValue::GetIntegerValue() const
{
    if (!IsNumber())
        return 0;
    if (!IsReal())
        return m_Integer;
    // Out-of-range reals would be undefined to cast; saturate instead.
    if (!(m_Real == m_Real))
        return 0;
    // The constant rounds up to 2^63 as a double, one past INT64_MAX, so equality must saturate
    // too.
    if (m_Real >= 9223372036854775807.0)
        return INT64_MAX;
    if (m_Real <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(m_Real);
}

double UserDefaultsValue::GetDoubleValue() const
{
    if (!IsNumber())
        return 0.0;
    if (IsReal())
        return m_Real;
    // A 'Q' held as -1 stands for 18446744073709551615.
    if (IsUnsignedTypeCode(m_TypeCode[0]))
        return double(uint64_t(m_Integer));
    return double(m_Integer);
}

bool UserDefaultsValue::operator==(const UserDefaultsValue& other) const
{
    if (m_TypeCode[0] != other.m_TypeCode[0])
        return false;
    if (!IsNumber())
        return m_String == other.m_String;
    // Compares bits: a NaN equals itself, while 0.0 and -0.0 differ.
    if (IsReal())
        return std::memcmp(&m_Real, &other.m_Real, sizeof(m_Real)) == 0;
    return m_Integer == other.m_Integer;
}
