using System;
using CorvidEngine;

// Receives the native-dialog plug-in's answers, sent by name to the root object named
// GameTexts.DialogReceiverName, and raises one class-wide event per kind. Every answer
// is bare text; the two-value answer carries its values on two lines.
public class DialogReceiver : MonoBehaviour
{
    public static event Action alertCancelled;
    public static event Action<string> alertButtonClicked;
    public static event Action promptCancelled;
    public static event Action<string> promptFinished;
    public static event Action<string, string> twoFieldPromptFinished;
    public static event Action<string> mailComposerFinished;
    public static event Action<string> smsComposerFinished;
    public static event Action webViewClosed;
    public static event Action<string> webViewFailed;
    public static event Action ratePromptDismissed;
    public static event Action<string> ratePromptChosen;
    public static event Action<string> actionSheetChosen;
    public static event Action<string> notificationReceived;
    public static event Action<string> linkOpened;

    void AlertCancelled(string payload) { if (alertCancelled != null) alertCancelled(); }
    void AlertButtonClicked(string payload) { Raise(alertButtonClicked, payload); }
    void PromptCancelled(string payload) { if (promptCancelled != null) promptCancelled(); }
    void PromptFinished(string payload) { Raise(promptFinished, payload); }
    void MailComposerFinished(string payload) { Raise(mailComposerFinished, payload); }
    void SmsComposerFinished(string payload) { Raise(smsComposerFinished, payload); }
    void WebViewClosed(string payload) { if (webViewClosed != null) webViewClosed(); }
    void WebViewFailed(string payload) { Raise(webViewFailed, payload); }
    void RatePromptDismissed(string payload) { if (ratePromptDismissed != null) ratePromptDismissed(); }
    void RatePromptChosen(string payload) { Raise(ratePromptChosen, payload); }
    void ActionSheetChosen(string payload) { Raise(actionSheetChosen, payload); }
    void NotificationReceived(string payload) { Raise(notificationReceived, payload); }
    void LinkOpened(string payload) { Raise(linkOpened, payload); }

    void TwoFieldPromptFinished(string payload)
    {
        string text = payload ?? "";
        int lineBreak = text.IndexOf('\n');
        string first = lineBreak < 0 ? text : text.Substring(0, lineBreak);
        string second = lineBreak < 0 ? "" : text.Substring(lineBreak + 1);
        if (twoFieldPromptFinished != null)
            twoFieldPromptFinished(first, second);
    }

    private static void Raise(Action<string> handlers, string value)
    {
        if (handlers != null)
            handlers(value ?? "");
    }
}
