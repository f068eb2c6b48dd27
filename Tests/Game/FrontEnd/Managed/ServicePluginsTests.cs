using System.Collections.Generic;
using System.IO;
using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    public static class ServicePluginsTests
    {
        // The keys come from the services' settings and reach the stand-ins, which record
        // the calls in the service log without them; an opened link is logged too.
        public static void AnalyticsAdsAndLinksAreLoggedWithTheKeysFromTheSettings()
        {
            string path = Path.Combine(Path.GetTempPath(), "corvid-game-services-" + System.Guid.NewGuid().ToString("N") + ".log");
            using (PluginScene<DialogEventListener> scene = new PluginScene<DialogEventListener>(GameTexts.DialogReceiverName, typeof(DialogReceiver)))
            {
                Expect.Equal("analytics-key-1", NativeDialogPlugin.ServiceSetting(GameTexts.AnalyticsKeySetting), "the analytics key");
                Expect.Equal("ad-id-1", NativeDialogPlugin.ServiceSetting(GameTexts.AdAppIdSetting), "the ad id");
                Expect.Equal("ad-signature-1", NativeDialogPlugin.ServiceSetting(GameTexts.AdSignatureSetting), "the ad signature");
                Expect.Equal("", NativeDialogPlugin.ServiceSetting("mail-result"), "no other setting is handed out");

                Service.OpenLog(path);
                AnalyticsPlugin.StartSession(NativeDialogPlugin.ServiceSetting(GameTexts.AnalyticsKeySetting));
                AnalyticsPlugin.SetReportOnClose(true);
                AnalyticsPlugin.SetReportOnPause(false);
                Dictionary<string, string> parameters = new Dictionary<string, string>();
                parameters["level"] = "Slope01";
                parameters["tier"] = "Gold";
                AnalyticsPlugin.LogEvent("tier reached", parameters, false);
                AdNetworkPlugin.Start(NativeDialogPlugin.ServiceSetting(GameTexts.AdAppIdSetting), NativeDialogPlugin.ServiceSetting(GameTexts.AdSignatureSetting));
                AdNetworkPlugin.CacheInterstitial(null);
                Application.OpenURL("https://corvid.example/ski?a=1&b=\"2\"");

                PluginGate.SetForTests(false);
                AnalyticsPlugin.LogEvent("off the phone", parameters, true);
                AdNetworkPlugin.ShowInterstitial(null);
                Expect.Equal("", NativeDialogPlugin.ServiceSetting(GameTexts.AnalyticsKeySetting), "off the phone: empty");
                Service.CloseLog();
            }
            string log = File.ReadAllText(path);
            File.Delete(path);
            Expect.Equal(
                "analytics-start-session\n" +
                "analytics-report-on-close \"on\"\n" +
                "analytics-report-on-pause \"off\"\n" +
                "analytics-event \"tier reached\" \"level=Slope01;tier=Gold\" \"untimed\"\n" +
                "ads-start\n" +
                "ads-cache-interstitial \"\"\n" +
                "open-url \"https://corvid.example/ski?a=1&b=\\\"2\\\"\"\n",
                log, "the service log");
            Expect.True(log.IndexOf("key-1") < 0 && log.IndexOf("id-1") < 0 && log.IndexOf("signature-1") < 0, "no key in the log");
        }
    }
}
