using CorvidEngine;

// Stands in for the player's choose button: on each visit of the front end it chooses
// the first open slope, of the first few, that has no tier yet, as the button would.
public class FrontEndChooser : MonoBehaviour
{
    public int slopesToRace = 2;

    void Start()
    {
        FrontEndMenu menu = (FrontEndMenu)GameObject.Find("FrontEnd").GetComponent(typeof(FrontEndMenu));
        for (int i = 0; i < slopesToRace && i < menu.levelList.Count; ++i)
        {
            string scene = menu.levelList[i].sceneName;
            if (PlayerPrefs.GetInt(LevelRecordKeys.Lock(scene)) != 0 || PlayerPrefs.GetInt(LevelRecordKeys.Tier(scene)) != 0)
                continue;
            FrontEndMenu.selectedLevel = i;
            menu.loadingLevel = true;
            menu.loadPending = true;
            Debug.Log("FrontEndChooser chose " + scene + " at frame " + Time.frameCount);
            return;
        }
        Debug.Log("FrontEndChooser has raced " + slopesToRace + " slopes");
    }
}
