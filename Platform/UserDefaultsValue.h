#pragma once
#include <cstdint>
#include <string>

// One value of the user-defaults store: a number that keeps its type code
// (readers decide by the code whether they accept it) or a string.
// Integer codes: c C s S i I l L q Q (signed/unsigned 8, 16, 32, 64, 64 bits);
// real codes: f (float) and d (double); strings have the code "@".
class UserDefaultsValue
{
public:
    // The value is cut to the width of the type code, as storing it in that type would.
    static UserDefaultsValue MakeInteger(char typeCode, int64_t value);
    static UserDefaultsValue MakeFloat(float value);
    static UserDefaultsValue MakeDouble(double value);
    static UserDefaultsValue MakeString(std::string value);

    static bool IsIntegerTypeCode(char typeCode);
    static bool IsUnsignedTypeCode(char typeCode);

    bool IsNumber() const { return m_TypeCode[0] != '@'; }
    bool IsReal() const { return m_TypeCode[0] == 'f' || m_TypeCode[0] == 'd'; }
    // A one-character C string.
    const char* GetTypeCode() const { return m_TypeCode; }

    // Numbers convert between integer and real like a cast; unsigned 64-bit
    // values come back as their bit pattern.
    int64_t GetIntegerValue() const;
    double GetDoubleValue() const;
    const std::string& GetString() const { return m_String; }

    bool operator==(const UserDefaultsValue& other) const;

private:
    UserDefaultsValue() = default;

    char m_TypeCode[2] = { '@', 0 };
    int64_t m_Integer = 0;
    double m_Real = 0.0;
    std::string m_String;
};
