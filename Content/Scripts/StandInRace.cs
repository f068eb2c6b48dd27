using CorvidEngine;

// A race's place-holder until the slopes are built: after some frames it keeps the
// given time as the level's best, with the tier that time earns, and goes back to the
// front end's level carousel.
public class StandInRace : MonoBehaviour
{
    public string sceneName;
    public float raceTime = 40.0f;
    public int framesToFinish = 30;

    private int m_Frames;
    private bool m_Finished;

    void Update()
    {
        if (m_Finished || ++m_Frames < framesToFinish)
            return;
        m_Finished = true;
        string bestKey = LevelRecordKeys.BestTime(sceneName);
        if (!PlayerPrefs.HasKey(bestKey) || raceTime < PlayerPrefs.GetFloat(bestKey))
            PlayerPrefs.SetFloat(bestKey, raceTime);
        int tier = LevelTable.TierForTime(raceTime, sceneName);
        if (tier > PlayerPrefs.GetInt(LevelRecordKeys.Tier(sceneName)))
            PlayerPrefs.SetInt(LevelRecordKeys.Tier(sceneName), tier);
        PlayerPrefs.Save();
        Debug.Log("StandInRace " + sceneName + " finished in " + raceTime + " at tier " + tier);
        FrontEndMenu.menuScreen = 0;
        Application.LoadLevel(GameTexts.FrontEndSceneName);
    }
}
