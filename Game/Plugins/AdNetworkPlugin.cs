using System.Runtime.InteropServices;

// The ad network's calls. Off the phone player nothing is called. The application id and
// signature are the services' own settings (NativeDialogPlugin.ServiceSetting), never
// literals. A null location is the default one.
public static class AdNetworkPlugin
{
    public static void Start(string applicationId, string applicationSignature)
    {
        if (PluginGate.OnPhonePlayer)
            _adsStart(applicationId, applicationSignature);
    }

    public static void CacheInterstitial(string location)
    {
        if (PluginGate.OnPhonePlayer)
            _adsCacheInterstitial(location);
    }

    public static void ShowInterstitial(string location)
    {
        if (PluginGate.OnPhonePlayer)
            _adsShowInterstitial(location);
    }

    [DllImport("CorvidPlugins", EntryPoint = "_adsStart")]
    private static extern void _adsStart(string applicationId, string applicationSignature);
    [DllImport("CorvidPlugins", EntryPoint = "_adsCacheInterstitial")]
    private static extern void _adsCacheInterstitial(string location);
    [DllImport("CorvidPlugins", EntryPoint = "_adsShowInterstitial")]
    private static extern void _adsShowInterstitial(string location);
}
