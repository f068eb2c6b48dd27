using System.Runtime.InteropServices;

// The native-dialog plug-in's calls; answers arrive at DialogReceiver. Off the phone
// player nothing is called: queries answer false and texts "".
public static class NativeDialogPlugin
{
    public static string LocalizedText(string key, string defaultText)
    {
        return PluginGate.OnPhonePlayer ? _dialogLocalizedText(key, defaultText) : "";
    }

    public static bool IsMailAvailable()
    {
        return PluginGate.OnPhonePlayer && _dialogIsMailAvailable() != 0;
    }

    public static bool IsSmsAvailable()
    {
        return PluginGate.OnPhonePlayer && _dialogIsSmsAvailable() != 0;
    }

    public static void ShowMailComposer(string recipient, string subject, string body, bool isHTML)
    {
        if (PluginGate.OnPhonePlayer)
            _dialogShowMailComposer(recipient, subject, body, isHTML ? 1 : 0);
    }

    public static void ShowSmsComposer(string body)
    {
        if (PluginGate.OnPhonePlayer)
            _dialogShowSmsComposer(body);
    }

    // One of the services' settings by name (GameTexts.AnalyticsKeySetting and the ad
    // network's two), so that the keys live in the services' configuration, not in scripts.
    public static string ServiceSetting(string name)
    {
        return PluginGate.OnPhonePlayer ? _dialogServiceSetting(name) : "";
    }

    [DllImport("CorvidPlugins", EntryPoint = "_dialogServiceSetting")]
    private static extern string _dialogServiceSetting(string name);
    [DllImport("CorvidPlugins", EntryPoint = "_dialogLocalizedText")]
    private static extern string _dialogLocalizedText(string key, string defaultText);
    [DllImport("CorvidPlugins", EntryPoint = "_dialogIsMailAvailable")]
    private static extern int _dialogIsMailAvailable();
    [DllImport("CorvidPlugins", EntryPoint = "_dialogIsSmsAvailable")]
    private static extern int _dialogIsSmsAvailable();
    [DllImport("CorvidPlugins", EntryPoint = "_dialogShowMailComposer")]
    private static extern void _dialogShowMailComposer(string recipient, string subject, string body, int isHTML);
    [DllImport("CorvidPlugins", EntryPoint = "_dialogShowSmsComposer")]
    private static extern void _dialogShowSmsComposer(string body);
}
