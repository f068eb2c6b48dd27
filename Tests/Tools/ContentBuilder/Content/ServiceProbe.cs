using CorvidEngine;

// Beside the game's receivers and listeners: arms the mail reward over a low meter, makes
// one request of each plug-in, opens a link, and logs the answers that come back.
public class ServiceProbe : MonoBehaviour
{
    void Start()
    {
        GameServiceReceiver.playerAuthenticated += () => Debug.Log("ServiceProbe signed in as " + GameServicePlugin.PlayerAlias());
        GameServiceReceiver.scoreReported += board => Debug.Log("ServiceProbe reported to " + board);
        DialogReceiver.mailComposerFinished += result => Debug.Log("ServiceProbe mail " + result);
        PlayerPrefs.SetFloat(GameTexts.RefillValueKey, 4.5f);
        ((DialogEventListener)GetComponent(typeof(DialogEventListener))).ArmReward();
        GameServicePlugin.AuthenticateLocalPlayer();
        GameServicePlugin.ReportScore(4025, LevelTable.LevelLeaderboardId(GameTexts.LevelSceneNames[0]));
        NativeDialogPlugin.ShowMailComposer("friend@example.org", "Ski", "Come ski", false);
        Application.OpenURL("https://corvid.example/ski?from=probe");
    }
}
