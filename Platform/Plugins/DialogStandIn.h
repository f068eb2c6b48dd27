#pragma once
#include <map>
#include <string>

// What the native dialogs answer: localized texts by key, whether mail and messages can
// be sent, and the result each composer reports when it closes.
struct DialogSetup
{
    std::map<std::string, std::string> texts;
    bool mailAvailable = true;
    bool smsAvailable = true;
    std::string mailResult = "Sent";
    std::string smsResult = "Sent";
};

// Our native dialogs: the composers close at once with the configured result, answered
// through PluginAnswers to the receiver named kReceiver.
class DialogStandIn
{
public:
    static const char* const kReceiver;

    explicit DialogStandIn(DialogSetup setup) : m_Setup(std::move(setup)) {}

    // The default text when the key is missing or null.
    std::string LocalizedText(const char* key, const char* defaultText) const;
    bool IsMailAvailable() const { return m_Setup.mailAvailable; }
    bool IsSmsAvailable() const { return m_Setup.smsAvailable; }
    void ShowMailComposer();
    void ShowSmsComposer();

private:
    DialogSetup m_Setup;
};
