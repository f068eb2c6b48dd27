/*
 * Reads and writes single numbers in the user-defaults store under converted keys. The setters and
 * getters share StoreKey, so a key is converted the same way on both sides, and the getters check
 * the stored number's type code before converting.
 */
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include <cstring>
#include "Platform/PlatformString.h"
#include "Platform/UserDefaults.h"

// Keys reach the store as platform strings made from their UTF-8 bytes.
static std::string StoreKey(const std::string& key)
{
    return PlatformStringToUTF8(PlatformStringFromUTF8(key));
}

bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    GetStandardUserDefaults().SetInteger(StoreKey(key), value);
    return true;
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    GetStandardUserDefaults().SetFloat(StoreKey(key), value);
    return true;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    std::optional<UserDefaultsValue> value = GetStandardUserDefaults().GetValue(StoreKey(key));
    // Accepts the integer type codes, signed and unsigned; a number stored as f or d gives the
    // default instead of being truncated.
    if (!value || !value->IsNumber() || std::strchr("cCiIsSlLqQ", value->GetTypeCode()[0]) == nullptr)
        return defaultValue;
    return int(value->GetIntegerValue());
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    std::optional<UserDefaultsValue> value = GetStandardUserDefaults().GetValue(StoreKey(key));
    if (!value || !value->IsNumber())
        return defaultValue;
    const char* typeCode = value->GetTypeCode();
    // The reverse of GetInt: a number with an integer type code gives the default, even though it
    // could be converted.
    if (std::strcmp(typeCode, "f") != 0 && std::strcmp(typeCode, "d") != 0)
        return defaultValue;
    return float(value->GetDoubleValue());
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    return GetStandardUserDefaults().GetValue(StoreKey(key)).has_value();
}

void PlayerPrefs::Sync()
{
    GetStandardUserDefaults().Synchronize();
}
