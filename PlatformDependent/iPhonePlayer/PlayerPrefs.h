#pragma once
#include <string>

// Small named values kept across runs, in the standard user-defaults store.
// Only integers and floats; a value of another type reads as the default.
// Nothing is cached here: every call goes to the store.
class PlayerPrefs
{
public:
    static bool SetInt(const std::string& key, int value);
    static bool SetFloat(const std::string& key, float value);
    static int GetInt(const std::string& key, int defaultValue = 0);
    static float GetFloat(const std::string& key, float defaultValue = 0.0f);
    static bool HasKey(const std::string& key);
    // Writes the store to disk now.
    static void Sync();
};
