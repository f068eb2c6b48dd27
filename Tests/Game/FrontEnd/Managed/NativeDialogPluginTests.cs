using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    public static class NativeDialogPluginTests
    {
        public static void AnArmedMailAnsweredSentGrantsTheRewardTheFrameAfter()
        {
            using (PluginScene<DialogEventListener> scene = new PluginScene<DialogEventListener>(GameTexts.DialogReceiverName, typeof(DialogReceiver)))
            using (Store store = new Store())
            {
                DialogEventListener listener = scene.listener;
                Expect.Equal("First run\nof the day", NativeDialogPlugin.LocalizedText("title.first", "Default"), "a text with a line break");
                Expect.Equal("Default", NativeDialogPlugin.LocalizedText("title.missing", "Default"), "a missing key gives the default");
                Expect.True(NativeDialogPlugin.IsMailAvailable() && !NativeDialogPlugin.IsSmsAvailable(), "availability");

                PlayerPrefs.SetFloat(GameTexts.RefillValueKey, 4.5f);
                listener.ArmReward();
                NativeDialogPlugin.ShowMailComposer("friend@example.org", "Ski", "Come ski", false);
                Expect.True(listener.rewardArmed, "still armed within the request");
                Service.NextFrame();
                Expect.True(!listener.rewardArmed, "disarmed by the answer");
                store.Reopen();
                Expect.Equal(24.5f, PlayerPrefs.GetFloat(GameTexts.RefillValueKey), "+20 on disk");
                Expect.Equal(1, PlayerPrefs.GetInt(GameTexts.MailRewardKey), "the flag on disk");

                PluginGate.SetForTests(false);
                Expect.Equal("", NativeDialogPlugin.LocalizedText("title.first", "Default"), "off the phone: empty");
                Expect.True(!NativeDialogPlugin.IsMailAvailable(), "off the phone: false");
                listener.ArmReward();
                NativeDialogPlugin.ShowMailComposer("friend@example.org", "Ski", "Come ski", false);
                Service.NextFrame();
                Expect.True(listener.rewardArmed, "off the phone: no answer");
            }
        }
    }
}
