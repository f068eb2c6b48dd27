/*
 * Stores preferences through PlayerPrefs or straight into the platform's user defaults, then reads
 * them back through the typed getters. Both routes share one process-wide store, which
 * SetStandardUserDefaultsPath points at a file in a temporary folder. One test checks which stored
 * types each getter accepts, the other that values and their types are still there after a sync
 * and a reopen.
 */
#include <gtest/gtest.h>
#include <functional>
#include "Platform/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Platform/UserDefaultsTestSupport.h"

namespace
{
class PlayerPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override { SetStandardUserDefaultsPath(m_Path); }

    // Must stay above m_Path: members are initialised in declaration order, and m_Path is computed
    // by calling m_Folder.File.
    TemporaryFolder m_Folder;
    std::string m_Path = m_Folder.File("prefs");
};
}

// A reader only accepts a value whose type code it knows; anything else is the default.
TEST_F(PlayerPrefsTest, ReadersAcceptOnlyTheirTypeCodes)
{
    // Neither default equals a value stored below, so a result of -7 or -7.5 can only mean that
    // the getter refused the entry or found none.
    const int intDefault = -7;
    const float floatDefault = -7.5f;
    struct Case
    {
        const char* name;
        std::function<void()> store;
        int expectedInt;
        float expectedFloat;
        bool hasKey;
    };
    const Case cases[] = {
        { "int", [] { PlayerPrefs::SetInt("k", 42); }, 42, floatDefault, true },
        { "float", [] { PlayerPrefs::SetFloat("k", 2.5f); }, intDefault, 2.5f, true },
        { "float over int", [] { PlayerPrefs::SetInt("k", 1); PlayerPrefs::SetFloat("k", 3.0f); }, intDefault, 3.0f, true },
        { "bool true", [] { GetStandardUserDefaults().SetBool("k", true); }, 1, floatDefault, true },
        { "bool false", [] { GetStandardUserDefaults().SetBool("k", false); }, 0, floatDefault, true },
        { "double", [] { GetStandardUserDefaults().SetDouble("k", 0.25); }, intDefault, 0.25f, true },
        { "unsigned 8-bit", [] { GetStandardUserDefaults().SetValue("k", UserDefaultsValue::MakeInteger('C', 200)); }, 200, floatDefault, true },
        { "16-bit", [] { GetStandardUserDefaults().SetValue("k", UserDefaultsValue::MakeInteger('s', -5)); }, -5, floatDefault, true },
        { "string", [] { GetStandardUserDefaults().SetString("k", "12"); }, intDefault, floatDefault, true },
        { "absent", [] {}, intDefault, floatDefault, false },
        { "other case", [] { PlayerPrefs::SetInt("K", 1); }, intDefault, floatDefault, false },
    };
    for (const Case& c : cases)
    {
        // A separate file for each case keeps the "k" of one case out of the next; otherwise
        // "absent" would find an earlier value.
        SetStandardUserDefaultsPath(m_Folder.File(c.name));
        c.store();
        EXPECT_EQ(PlayerPrefs::GetInt("k", intDefault), c.expectedInt) << c.name;
        EXPECT_EQ(PlayerPrefs::GetFloat("k", floatDefault), c.expectedFloat) << c.name;
        EXPECT_EQ(PlayerPrefs::HasKey("k"), c.hasKey) << c.name;
    }
}

TEST_F(PlayerPrefsTest, SyncedValuesSurviveARestartWithTheirTypes)
{
    EXPECT_TRUE(PlayerPrefs::SetInt("Screenmanager Resolution Width", 1024));
    EXPECT_TRUE(PlayerPrefs::SetInt("Screenmanager Is Fullscreen mode", 1));
    EXPECT_TRUE(PlayerPrefs::SetFloat("best time", 61.25f));
    // Malformed UTF-8 still names a key, through its platform-string form.
    EXPECT_TRUE(PlayerPrefs::SetInt("caf\xe9", 7));
    PlayerPrefs::Sync();

    // Setting the same path again plays the part of a restart, so it has to come after Sync.
    SetStandardUserDefaultsPath(m_Path);
    EXPECT_EQ(PlayerPrefs::GetInt("caf\xe9", 0), 7);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Resolution Width", 0), 1024);
    EXPECT_EQ(PlayerPrefs::GetInt("Screenmanager Is Fullscreen mode", 0), 1);
    EXPECT_EQ(PlayerPrefs::GetFloat("best time", 0.0f), 61.25f);
    // Types survive too: the float is refused by GetInt, and the integer 1024 by GetFloat, so both
    // return the default.
    EXPECT_EQ(PlayerPrefs::GetInt("best time", -1), -1);
    EXPECT_EQ(PlayerPrefs::GetFloat("Screenmanager Resolution Width", -1.0f), -1.0f);
}
