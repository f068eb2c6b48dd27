/*
 * Answers dialog requests from a fixed setup: texts are returned directly, while composer results
 * go to PluginAnswers with a receiver and a method name.
 */
#include "DialogStandIn.h"
#include "PluginAnswers.h"

const char* const DialogStandIn::kReceiver = "DialogReceiver";

std::string DialogStandIn::LocalizedText(const char* key, const char* defaultText) const
{
    // A null key skips the lookup, because a std::string cannot be built from null.
    auto found = key != nullptr ? m_Setup.texts.find(key) : m_Setup.texts.end();
    if (found != m_Setup.texts.end())
        return found->second;
    return defaultText != nullptr ? defaultText : "";
}

void DialogStandIn::ShowMailComposer()
{
    PluginAnswers::Hold(kReceiver, "MailComposerFinished", m_Setup.mailResult);
}

void DialogStandIn::ShowSmsComposer()
{
    PluginAnswers::Hold(kReceiver, "SmsComposerFinished", m_Setup.smsResult);
}
