/*
 * Reads the services' settings text into a ServicesConfiguration, one setting a line.
 * ReadServicesConfiguration checks each line's length and encoding, skips blank and comment lines,
 * and hands the others to a ConfigurationLine, which takes words off the front and stores what
 * they say. A reason travels back as a string, empty for success, and the first one that isn't
 * empty ends the reading. Lines build on earlier ones: a score needs its leaderboard given above
 * it.
 */
#include "ServicesConfiguration.h"
#include "TextLines.h"
#include "Platform/PlatformString.h"

#include <algorithm>
#include <charconv>

namespace
{
// Splits off the first word of rest, leaving rest after the spaces that follow it.
std::string TakeWord(std::string& rest)
{
    // Without a space, find gives npos and min turns it into the text's size, so the whole text is
    // the word and rest ends up empty. "main  High Scores" gives "main" and leaves "High Scores".
    const size_t end = std::min(rest.find(' '), rest.size());
    std::string word = rest.substr(0, end);
    const size_t next = rest.find_first_not_of(' ', end);
    rest = next == std::string::npos ? std::string() : rest.substr(next);
    return word;
}

// Bytes from 0x80 up pass, so words may hold UTF-8 letters. The cast matters where char is signed,
// as those bytes would otherwise be negative and count as below 0x21.
bool IsWord(const std::string& word)
{
    if (word.empty() || word.size() > kServicesMaxWordBytes)
        return false;
    return std::none_of(word.begin(), word.end(), [](char c) { return static_cast<unsigned char>(c) < 0x21 || c == 0x7F; });
}

// Unlike IsWord this lets the space through, since it is run on whole lines. A tab is refused,
// also in a comment line.
bool HasControlCharacters(const std::string& text)
{
    return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

// Leaves value as it was when word is neither of the two.
bool Choose(const std::string& word, const char* yes, const char* no, bool& value)
{
    if (word != yes && word != no)
        return false;
    value = word == yes;
    return true;
}

bool IsComposerResult(const std::string& word)
{
    return word == "Cancelled" || word == "Saved" || word == "Sent" || word == "Failed";
}

// Gives 0 for an unknown name, which Apply takes as a bad line.
unsigned RequestBit(const std::string& word)
{
    static const struct { const char* name; unsigned bit; } requests[] = {
        { "authenticate", kAuthenticateRequest },
        { "report-score", kReportScoreRequest },
        { "retrieve-scores", kRetrieveScoresRequest },
        { "retrieve-player-scores", kRetrievePlayerScoresRequest },
        { "load-titles", kLoadTitlesRequest },
    };
    for (const auto& request : requests)
    {
        if (word == request.name)
            return request.bit;
    }
    return 0;
}

// Works through one line: m_Rest holds what is still unread, and each TakeWord shortens it. Apply
// therefore suits a single call per object. A setting with a fixed number of words is bad if
// anything remains in m_Rest at its end.
class ConfigurationLine
{
public:
    ConfigurationLine(ServicesConfiguration& configuration, std::string rest)
        : m_Configuration(configuration), m_Rest(std::move(rest)) {}

    // An empty reason when the line was taken.
    std::string Apply()
    {
        const std::string setting = TakeWord(m_Rest);
        GameServiceSetup& service = m_Configuration.gameService;
        DialogSetup& dialogs = m_Configuration.dialogs;
        if (setting == "leaderboard")
            return Leaderboard();
        if (setting == "player" || setting == "friend")
        {
            // Both kinds of player are read into a local first, so the check against known players
            // is done before either is stored.
            ServicePlayer player;
            std::string reason = Player(setting, player);
            if (!reason.empty())
                return reason;
            if (setting == "player")
            {
                // An empty identifier means that no local player was given yet; Player refuses
                // empty identifiers, so a stored one can't look unset.
                if (!service.localPlayer.identifier.empty())
                    return "the local player is given again";
                service.localPlayer = std::move(player);
            }
            else if (service.friends.size() >= kServicesMaxFriends)
                return "more than " + std::to_string(kServicesMaxFriends) + " friends";
            else
                service.friends.push_back(std::move(player));
            return "";
        }
        if (setting == "score")
            return Score();
        if (setting == "sign-in")
            return ChooseLast(setting, "allowed", "refused", service.signInAllowed);
        if (setting == "mail")
            return ChooseLast(setting, "available", "unavailable", dialogs.mailAvailable);
        if (setting == "sms")
            return ChooseLast(setting, "available", "unavailable", dialogs.smsAvailable);
        if (setting == "mail-result" || setting == "sms-result")
        {
            const std::string result = TakeWord(m_Rest);
            if (!IsComposerResult(result) || !m_Rest.empty())
                return setting + " takes Cancelled, Saved, Sent or Failed";
            (setting == "mail-result" ? dialogs.mailResult : dialogs.smsResult) = result;
            return "";
        }
        if (setting == "fail")
        {
            const unsigned bit = RequestBit(TakeWord(m_Rest));
            if (bit == 0 || !m_Rest.empty())
                return "fail takes authenticate, report-score, retrieve-scores, retrieve-player-scores or load-titles";
            // Several fail lines add up, and naming the same request twice changes nothing.
            service.failingRequests |= bit;
            return "";
        }
        if (setting == "answer-delay")
            return AnswerDelay();
        if (setting == "analytics-key")
            return Key(setting, m_Configuration.credentials.analyticsKey);
        if (setting == "ad-app-id")
            return Key(setting, m_Configuration.credentials.adAppId);
        if (setting == "ad-signature")
            return Key(setting, m_Configuration.credentials.adSignature);
        return "unknown setting '" + setting + "'";
    }

private:
    std::string Leaderboard()
    {
        GameServiceSetup& service = m_Configuration.gameService;
        const std::string identifier = TakeWord(m_Rest);
        // What is left after the identifier is the title, with its inner spaces kept: "main High
        // Scores" gives "main" and "High Scores".
        if (!IsWord(identifier) || m_Rest.empty())
            return "leaderboard takes an identifier and a title";
        if (service.leaderboards.size() >= kServicesMaxLeaderboards)
            return "more than " + std::to_string(kServicesMaxLeaderboards) + " leaderboards";
        if (FindLeaderboard(identifier))
            return "the leaderboard '" + identifier + "' is given again";
        service.leaderboards.push_back({ identifier, m_Rest });
        return "";
    }

    std::string Player(const std::string& setting, ServicePlayer& player)
    {
        player.identifier = TakeWord(m_Rest);
        player.alias = m_Rest;
        if (!IsWord(player.identifier) || player.alias.empty())
            return setting + " takes an identifier and an alias";
        const GameServiceSetup& service = m_Configuration.gameService;
        // While no local player is set its identifier is empty, which can't equal one that has
        // passed IsWord. Friends and the local player share one set of identifiers, so a friend
        // can't repeat the local player's either.
        const bool known = player.identifier == service.localPlayer.identifier
            || std::any_of(service.friends.begin(), service.friends.end(), [&](const ServicePlayer& p) { return p.identifier == player.identifier; });
        if (known)
            return "the player '" + player.identifier + "' is given again";
        return "";
    }

    std::string Score()
    {
        GameServiceSetup& service = m_Configuration.gameService;
        const std::string leaderboard = TakeWord(m_Rest);
        const std::string player = TakeWord(m_Rest);
        const std::string value = TakeWord(m_Rest);
        int64_t parsed = 0;
        // from_chars reports errors without throwing. For "12x" it reads 12 and stops at the x, so
        // the end pointer has to be compared as well; a number too large for 64 bits sets ec. A
        // minus sign is taken, a plus sign is not.
        const auto result = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (!IsWord(leaderboard) || !IsWord(player) || value.empty() || result.ec != std::errc() || result.ptr != value.data() + value.size() || !m_Rest.empty())
            return "score takes a leaderboard, a player and a whole number";
        // Only the leaderboard has to be known; the player may be one that no player or friend
        // line names.
        if (!FindLeaderboard(leaderboard))
            return "score names the leaderboard '" + leaderboard + "', which no line above gives";
        if (service.scores.size() >= kServicesMaxScores)
            return "more than " + std::to_string(kServicesMaxScores) + " scores";
        service.scores.push_back({ leaderboard, player, parsed });
        return "";
    }

    std::string AnswerDelay()
    {
        const std::string value = TakeWord(m_Rest);
        int frames = 0;
        // The same whole-text check as for a score, followed by the range: 1 and 600 are taken, 0
        // and 601 are refused.
        const auto result = std::from_chars(value.data(), value.data() + value.size(), frames);
        if (value.empty() || result.ec != std::errc() || result.ptr != value.data() + value.size() || !m_Rest.empty()
            || frames < 1 || frames > kServicesMaxAnswerDelayFrames)
            return "answer-delay takes a frame count from 1 to " + std::to_string(kServicesMaxAnswerDelayFrames);
        m_Configuration.answerDelayFrames = frames;
        return "";
    }

    std::string ChooseLast(const std::string& setting, const char* yes, const char* no, bool& value)
    {
        // Choose may already have set value when a trailing word makes the line bad. That does no
        // harm, because ReadServicesConfiguration drops everything it has read after a bad line.
        if (!Choose(TakeWord(m_Rest), yes, no, value) || !m_Rest.empty())
            return setting + " takes " + yes + " or " + no;
        return "";
    }

    // The key itself never goes into a reason.
    std::string Key(const std::string& setting, std::string& key)
    {
        const std::string word = TakeWord(m_Rest);
        if (!IsWord(word) || !m_Rest.empty())
            return setting + " takes one word";
        // A later line for the same key replaces the earlier one, unlike leaderboards and players,
        // which may be given only once.
        key = word;
        return "";
    }

    bool FindLeaderboard(const std::string& identifier) const
    {
        const std::vector<ServiceLeaderboard>& boards = m_Configuration.gameService.leaderboards;
        return std::any_of(boards.begin(), boards.end(), [&](const ServiceLeaderboard& b) { return b.identifier == identifier; });
    }

    // The configuration being filled, owned by the caller; it has to outlive this object.
    ServicesConfiguration& m_Configuration;
    std::string m_Rest;
};
}

bool ReadServicesConfiguration(const char* data, size_t size, ServicesConfiguration& configuration, ServicesConfigurationError& error)
{
    // Cleared before anything can fail, so that the caller never keeps settings from an earlier
    // read.
    configuration = ServicesConfiguration();
    if (size > kServicesConfigurationMaxBytes)
    {
        error = { 0, "larger than " + std::to_string(kServicesConfigurationMaxBytes) + " bytes" };
        return false;
    }
    // Filled in place of the caller's configuration and moved over only at the end, so a bad line
    // halfway leaves no partial settings behind.
    ServicesConfiguration read;
    std::string reason;
    ForEachTextLine(data, size, [&](int lineNumber, const std::string& line) {
        if (line.size() > kServicesMaxLineBytes)
            reason = "the line is longer than " + std::to_string(kServicesMaxLineBytes) + " bytes";
        else if (!IsValidUTF8(line.data(), line.size()))
            reason = "the line is not valid UTF-8";
        else if (HasControlCharacters(line))
            reason = "the line holds a control character";
        else
        {
            // Leading spaces are dropped, so settings and comments may be indented, and a line of
            // spaces alone counts as blank. Apply needs this too: TakeWord would give an empty
            // word for a text that begins with a space.
            const size_t first = line.find_first_not_of(' ');
            if (first == std::string::npos || line[first] == '#')
                return true;
            reason = ConfigurationLine(read, line.substr(first)).Apply();
        }
        if (reason.empty())
            return true;
        error = { lineNumber, reason };
        return false;
    });
    // The reason outlives the loop and is only left filled by the line that stopped it.
    if (!reason.empty())
        return false;
    configuration = std::move(read);
    return true;
}
