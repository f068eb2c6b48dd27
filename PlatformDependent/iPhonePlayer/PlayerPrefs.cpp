#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include <cstring>
#include "Platform/UserDefaults.h"

bool PlayerPrefs::SetInt(const std::string& key, int value)
{
    GetStandardUserDefaults().SetInteger(key, value);
    return true;
}

bool PlayerPrefs::SetFloat(const std::string& key, float value)
{
    GetStandardUserDefaults().SetFloat(key, value);
    return true;
}

int PlayerPrefs::GetInt(const std::string& key, int defaultValue)
{
    std::optional<UserDefaultsValue> value = GetStandardUserDefaults().GetValue(key);
    if (!value || !value->IsNumber() || std::strchr("cCiIsSlLqQ", value->GetTypeCode()[0]) == nullptr)
        return defaultValue;
    return int(value->GetIntegerValue());
}

float PlayerPrefs::GetFloat(const std::string& key, float defaultValue)
{
    std::optional<UserDefaultsValue> value = GetStandardUserDefaults().GetValue(key);
    if (!value || !value->IsNumber())
        return defaultValue;
    const char* typeCode = value->GetTypeCode();
    if (std::strcmp(typeCode, "f") != 0 && std::strcmp(typeCode, "d") != 0)
        return defaultValue;
    return float(value->GetDoubleValue());
}

bool PlayerPrefs::HasKey(const std::string& key)
{
    return GetStandardUserDefaults().GetValue(key).has_value();
}

void PlayerPrefs::Sync()
{
    GetStandardUserDefaults().Synchronize();
}
