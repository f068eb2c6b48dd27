// The fixed texts of the game: scene names, leaderboard ids and preference keys.
public static class GameTexts
{
    // In the order of the leaderboard-id lookup.
    public static readonly string[] LevelSceneNames =
    {
        "Slope01", "Slope02", "Slope03", "Slope04", "Slope05", "Slope06", "Slope07",
        "Slope08", "Slope09", "Slope10", "Slope11", "Slope12", "Slope13", "Slope14",
    };

    public static readonly string[] LevelLeaderboardIds =
    {
        "corvid.ski.slope01.time", "corvid.ski.slope02.time", "corvid.ski.slope03.time",
        "corvid.ski.slope04.time", "corvid.ski.slope05.time", "corvid.ski.slope06.time",
        "corvid.ski.slope07.time", "corvid.ski.slope08.time", "corvid.ski.slope09.time",
        "corvid.ski.slope10.time", "corvid.ski.slope11.time", "corvid.ski.slope12.time",
        "corvid.ski.slope13.time", "corvid.ski.slope14.time",
    };

    public const string BestTimeSuffix = ".best";
    public const string TierSuffix = ".medal";
    public const string LockSuffix = ".locked";

    public const string RefillValueKey = "refillVal";
    public const string StampYearKey = "year";
    public const string StampMonthKey = "month";
    public const string StampDayKey = "day";
    public const string StampHourKey = "hour";
    public const string StampMinuteKey = "min";
    public const string StampSecondKey = "sec";

    public const string MailRewardKey = "mailRewardGiven";
    public const string RatedKey = "ratedRewardTaken";
    public const string SoundSettingKey = "soundsOn";

    // The front end's scene, its listener objects, the carousel's keys off the phone, the
    // loading hints' localization keys and the game's link.
    public const string FrontEndSceneName = "Welcome";
    public const string ScoreListenerName = "ScoreListener";
    public const string DialogListenerName = "DialogListener";
    public const string NextLevelKey = "right";
    public const string PreviousLevelKey = "left";
    public static readonly string[] LoadingHintKeys = { "hint.1", "hint.2", "hint.3", "hint.4", "hint.5", "hint.6" };
    public const string ShareLink = "https://corvid.example/games/corvid-ski/downhill?from=share";

    public const string LevelListEmpty = "The front end has no levels to show";
    public const string LevelListTooLong = "The front end shows at most 14 levels; the rest of its {0} are left out";

    public const string AnalyticsKeySetting = "analytics-key";
    public const string AdAppIdSetting = "ad-app-id";
    public const string AdSignatureSetting = "ad-signature";

    public const string GameServiceReceiverName = "GameServiceReceiver";
    public const string DialogReceiverName = "DialogReceiver";
    public const string UnreadableServiceAnswer = "The game service's answer cannot be read: ";

    public const string MailSent = "Sent";
    public const string MailComposerLog = "Dialogs: the mail composer closed: ";
    public const string AlertCancelledLog = "Dialogs: the alert was cancelled";
    public const string PromptCancelledLog = "Dialogs: the prompt was cancelled";
    public const string WebViewClosedLog = "Dialogs: the web view closed";
    public const string RatePromptDismissedLog = "Dialogs: the rating prompt was dismissed";
    public const string AlertButtonLog = "Dialogs: alert button ";
    public const string PromptFinishedLog = "Dialogs: the prompt gave ";
    public const string SmsComposerLog = "Dialogs: the message composer closed: ";
    public const string WebViewFailedLog = "Dialogs: the web view failed: ";
    public const string RatePromptChosenLog = "Dialogs: rating prompt choice ";
    public const string ActionSheetLog = "Dialogs: action sheet choice ";
    public const string NotificationLog = "Dialogs: notification ";
    public const string LinkOpenedLog = "Dialogs: link opened ";
    public const string TwoFieldPromptLog = "Dialogs: the two-field prompt gave {0} and {1}";

    public const string UnreadableRefillValue = "The refill meter's stored value is not a number; it reads as 0";
}
