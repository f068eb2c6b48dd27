using CorvidEngine;

// Whether the plug-ins may be called: only on the phone player. Tests set the answer.
public static class PluginGate
{
    private static bool? s_OnPhoneForTests;

    public static bool OnPhonePlayer
    {
        get { return s_OnPhoneForTests.HasValue ? s_OnPhoneForTests.Value : Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    public static void SetForTests(bool onPhonePlayer)
    {
        s_OnPhoneForTests = onPhonePlayer;
    }

    public static void UsePlatform()
    {
        s_OnPhoneForTests = null;
    }
}
