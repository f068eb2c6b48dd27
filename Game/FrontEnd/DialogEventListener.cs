using CorvidEngine;

// Logs the native dialogs' answers and grants the mail reward for a mail actually sent
// from the composer the refill screen armed.
public class DialogEventListener : MonoBehaviour
{
    public const float MailRewardUnits = 20.0f;

    public bool rewardArmed;

    void OnEnable()
    {
        DialogReceiver.alertCancelled += OnAlertCancelled;
        DialogReceiver.alertButtonClicked += OnAlertButtonClicked;
        DialogReceiver.promptCancelled += OnPromptCancelled;
        DialogReceiver.promptFinished += OnPromptFinished;
        DialogReceiver.twoFieldPromptFinished += OnTwoFieldPromptFinished;
        DialogReceiver.mailComposerFinished += OnMailComposerFinished;
        DialogReceiver.smsComposerFinished += OnSmsComposerFinished;
        DialogReceiver.webViewClosed += OnWebViewClosed;
        DialogReceiver.webViewFailed += OnWebViewFailed;
        DialogReceiver.ratePromptDismissed += OnRatePromptDismissed;
        DialogReceiver.ratePromptChosen += OnRatePromptChosen;
        DialogReceiver.actionSheetChosen += OnActionSheetChosen;
        DialogReceiver.notificationReceived += OnNotificationReceived;
        DialogReceiver.linkOpened += OnLinkOpened;
    }

    void OnDisable()
    {
        DialogReceiver.alertCancelled -= OnAlertCancelled;
        DialogReceiver.alertButtonClicked -= OnAlertButtonClicked;
        DialogReceiver.promptCancelled -= OnPromptCancelled;
        DialogReceiver.promptFinished -= OnPromptFinished;
        DialogReceiver.twoFieldPromptFinished -= OnTwoFieldPromptFinished;
        DialogReceiver.mailComposerFinished -= OnMailComposerFinished;
        DialogReceiver.smsComposerFinished -= OnSmsComposerFinished;
        DialogReceiver.webViewClosed -= OnWebViewClosed;
        DialogReceiver.webViewFailed -= OnWebViewFailed;
        DialogReceiver.ratePromptDismissed -= OnRatePromptDismissed;
        DialogReceiver.ratePromptChosen -= OnRatePromptChosen;
        DialogReceiver.actionSheetChosen -= OnActionSheetChosen;
        DialogReceiver.notificationReceived -= OnNotificationReceived;
        DialogReceiver.linkOpened -= OnLinkOpened;
    }

    public void ArmReward()
    {
        rewardArmed = true;
    }

    // The meter's stored value, without its lazy refill and without touching its stamp.
    private void OnMailComposerFinished(string result)
    {
        Debug.Log(GameTexts.MailComposerLog + result);
        if (rewardArmed && result == GameTexts.MailSent)
        {
            PlayerPrefs.SetFloat(GameTexts.RefillValueKey, RefillMeter.ReadRefillValue() + MailRewardUnits);
            PlayerPrefs.SetInt(GameTexts.MailRewardKey, 1);
            PlayerPrefs.Save();
        }
        rewardArmed = false;
    }

    private void OnAlertCancelled() { Debug.Log(GameTexts.AlertCancelledLog); }
    private void OnPromptCancelled() { Debug.Log(GameTexts.PromptCancelledLog); }
    private void OnWebViewClosed() { Debug.Log(GameTexts.WebViewClosedLog); }
    private void OnRatePromptDismissed() { Debug.Log(GameTexts.RatePromptDismissedLog); }
    private void OnAlertButtonClicked(string button) { Debug.Log(GameTexts.AlertButtonLog + button); }
    private void OnPromptFinished(string text) { Debug.Log(GameTexts.PromptFinishedLog + text); }
    private void OnSmsComposerFinished(string result) { Debug.Log(GameTexts.SmsComposerLog + result); }
    private void OnWebViewFailed(string error) { Debug.Log(GameTexts.WebViewFailedLog + error); }
    private void OnRatePromptChosen(string choice) { Debug.Log(GameTexts.RatePromptChosenLog + choice); }
    private void OnActionSheetChosen(string choice) { Debug.Log(GameTexts.ActionSheetLog + choice); }
    private void OnNotificationReceived(string text) { Debug.Log(GameTexts.NotificationLog + text); }
    private void OnLinkOpened(string link) { Debug.Log(GameTexts.LinkOpenedLog + link); }

    private void OnTwoFieldPromptFinished(string first, string second)
    {
        Debug.Log(string.Format(GameTexts.TwoFieldPromptLog, first, second));
    }
}
