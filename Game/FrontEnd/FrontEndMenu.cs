using System;
using System.Collections.Generic;
using CorvidEngine;

// The front end's controller: first-run defaults and unlocking when awake; music, the
// refill meter, the game service, analytics and ads at start; then every frame the tilt,
// the start-up delay, the chosen level's load, a leaderboard sync step and the touch-driven
// carousel of level panels. What must outlive a race is class-wide.
public class FrontEndMenu : MonoBehaviour
{
    public const float SlideThreshold = 400.0f;
    public const float AutoSlideSpeed = 1500.0f;
    public const float LoadDelay = 1.0f;
    public const float SpinnerFrameTime = 0.05f;
    public const float FirstRunRefillValue = 50.0f;

    public List<LevelEntry> levelList = new List<LevelEntry>();
    public AudioClip[] musicClips = new AudioClip[0];
    public Texture[] loadingFrames = new Texture[0];
    public string[] loadingHintKeys = (string[])GameTexts.LoadingHintKeys.Clone();

    public GameServiceScoreListener scoreListener;
    public DialogEventListener dialogListener;
    public AudioSource musicSource;
    public int loadingHintIndex;
    public float slideOffset;
    public float[] panelScales = { 0.75f, 0.75f, 1.0f, 0.75f, 0.75f };
    public Vector2[] panelPositions = new Vector2[5];
    public bool slideCommitted;
    public bool autoSlide;
    public LeaderboardSync leaderboardSync = new LeaderboardSync();
    public Vector2 leaderboardScroll;
    public bool loadingLevel;
    public float loadingFrameTime;
    public int loadingFrame;
    public int levelsWithTier1;
    public int levelsWithTier2;
    public int levelsWithTier3;
    public float refillValue;
    public float splashDuration = 3.0f;
    public float splashElapsed;
    public bool musicFadeActive;
    public float musicFadeDuration = 1.0f;
    public float musicFadeTime;
    public bool settingsFadeActive;
    public float settingsFadeTime;
    public bool leaderboardDragging;
    public bool tabletLayout;
    public float loadDelayTime;
    public bool loadPending;
    public bool panelPressActive;
    public float panelPressTime;

    public static int selectedLevel;
    public static int menuScreen;
    public static bool splashPending = true;
    public static bool analyticsStarted;
    public static int rewardUnits = 20;
    public static string shareLink = GameTexts.ShareLink;
    public static readonly Vector2[] PhoneSlots = { new Vector2(-485, 100), new Vector2(-100, 100), new Vector2(245, 40), new Vector2(710, 100), new Vector2(1160, 100) };
    public static readonly Vector2[] TabletSlots = { new Vector2(-517, 200), new Vector2(-106, 200), new Vector2(261, 100), new Vector2(757, 200), new Vector2(1237, 200) };
    public static Vector2[] panelSlots = (Vector2[])PhoneSlots.Clone();

    public int leaderboardSyncState { get { return leaderboardSync.state; } set { leaderboardSync.state = value; } }
    public int leaderboardSyncLevel { get { return leaderboardSync.level; } set { leaderboardSync.level = value; } }

    // The layout family's touch scale, flip height and leaderboard drag area.
    public int TouchScale { get { return TouchScaleFor(tabletLayout, Screen.width, Screen.height); } }
    public float FlipHeight { get { return tabletLayout ? 1536.0f : 640.0f; } }
    public Rect LeaderboardDragArea { get { return tabletLayout ? new Rect(452, 1106, 1144, 352) : new Rect(194, 444, 572, 176); } }

    void Awake() { ApplySettingsDefaults(); }
    void Start() { StartFrontEnd(); }
    void Update() { UpdateFrontEnd(FrontEndInput.FromEngine()); }

    // An integer division, as the layout was made for; a screen not sized yet scales by 1
    // rather than dividing by zero every frame.
    public static int TouchScaleFor(bool tablet, int width, int height)
    {
        int side = tablet ? width : height;
        if (side <= 0)
            return 1;
        return tablet ? 2048 / side : 640 / side;
    }

    public static bool IsTabletGeneration(int generation)
    {
        return generation == 7 || generation == 10 || generation == 12;
    }

    // Generations 2 and 3 get no menu music and no interstitial.
    public static bool PlaysMusic(int generation)
    {
        return generation != 2 && generation != 3;
    }

    public void ApplySettingsDefaults()
    {
        KeepAtMostAllLevels();
        LeaderboardSync.EnsureScoreLists(levelList.Count);
        LevelTable.ApplyFirstRunLocks(levelList);
        if (!PlayerPrefs.HasKey(GameTexts.MailRewardKey))
            PlayerPrefs.SetInt(GameTexts.MailRewardKey, 0);
        if (!PlayerPrefs.HasKey(GameTexts.RatedKey))
            PlayerPrefs.SetInt(GameTexts.RatedKey, 0);
        TierCounts counts = LevelTable.ApplyUnlockRule(levelList);
        levelsWithTier1 += counts.tier1;
        levelsWithTier2 += counts.tier2;
        levelsWithTier3 += counts.tier3;
        if (!PlayerPrefs.HasKey(GameTexts.SoundSettingKey))
            PlayerPrefs.SetInt(GameTexts.SoundSettingKey, 1);
        else
            AudioListener.volume = PlayerPrefs.GetInt(GameTexts.SoundSettingKey) == 0 ? 0.0f : 1.0f;
        if (!PlayerPrefs.HasKey(GameTexts.RefillValueKey))
            PlayerPrefs.SetFloat(GameTexts.RefillValueKey, FirstRunRefillValue);
        PlayerPrefs.Save();
        musicSource = (AudioSource)GetComponent(typeof(AudioSource));
        tabletLayout = IsTabletGeneration(iPhoneSettings.generation);
        panelSlots = (Vector2[])(tabletLayout ? TabletSlots : PhoneSlots).Clone();
        UpdatePanels();
    }

    public void StartFrontEnd()
    {
        CorvidEngine.Random.seed = Environment.TickCount;
        scoreListener = FindListener<GameServiceScoreListener>(GameTexts.ScoreListenerName);
        dialogListener = FindListener<DialogEventListener>(GameTexts.DialogListenerName);
        if (!splashPending)
            StartMusic();
        refillValue = RefillMeter.ReadRefillValue();
        refillValue = RefillMeter.RefillMeterUpdate();
        GameServicePlugin.AuthenticateLocalPlayer();
        leaderboardSyncState = LeaderboardSync.WaitingForSignIn;
        if (!analyticsStarted)
        {
            AnalyticsPlugin.StartSession(NativeDialogPlugin.ServiceSetting(GameTexts.AnalyticsKeySetting));
            AnalyticsPlugin.SetReportOnClose(true);
            AnalyticsPlugin.SetReportOnPause(true);
            analyticsStarted = true;
        }
        loadingHintIndex = CorvidEngine.Random.Range(0, loadingHintKeys.Length);
        AdNetworkPlugin.Start(NativeDialogPlugin.ServiceSetting(GameTexts.AdAppIdSetting), NativeDialogPlugin.ServiceSetting(GameTexts.AdSignatureSetting));
        AdNetworkPlugin.CacheInterstitial(null);
    }

    public void UpdateFrontEnd(FrontEndInput input)
    {
        FollowTilt(input.acceleration);
        // A chosen level keeps its selection through the press animation and the load
        // delay: the load takes the entry selected when it starts.
        bool selectionHeld = panelPressActive || loadingLevel;
        if (!PluginGate.OnPhonePlayer && !selectionHeld)
            StepByKeys(input);
        RunSplash(input.frameTime);
        if (loadingLevel)
            RunLoading(input.frameTime);
        refillValue = RefillMeter.RefillAndGet();
        SyncLevelLeaderboards();
        if (input.touching)
            DragLeaderboard(input);
        if (input.touching && !autoSlide && !leaderboardDragging)
        {
            if (!selectionHeld)
                DragCarousel(input);
        }
        else if (autoSlide && !selectionHeld)
            RunAutoSlide(input.frameTime);
        UpdatePanels();
        RunMusicFade(input.frameTime);
    }

    public void SyncLevelLeaderboards()
    {
        leaderboardSync.Step(levelList, scoreListener);
    }

    public void FindOwnScoreRow()
    {
        leaderboardScroll.y = LeaderboardSync.OwnScoreRowY(selectedLevel);
    }

    // A touch's screen point (origin bottom left) in the layout family's touch space.
    public Vector2 ToTouchSpace(Vector2 screen)
    {
        float k = TouchScale;
        return new Vector2(screen.x * k, FlipHeight - screen.y * k);
    }

    private void KeepAtMostAllLevels()
    {
        if (levelList == null)
            levelList = new List<LevelEntry>();
        if (levelList.Count == 0)
            Debug.LogError(GameTexts.LevelListEmpty);
        else if (levelList.Count > LeaderboardSync.MaxLevels)
        {
            Debug.LogError(string.Format(GameTexts.LevelListTooLong, levelList.Count));
            levelList.RemoveRange(LeaderboardSync.MaxLevels, levelList.Count - LeaderboardSync.MaxLevels);
        }
    }

    private static T FindListener<T>(string objectName) where T : Component
    {
        GameObject holder = GameObject.Find(objectName);
        return holder != null ? (T)holder.GetComponent(typeof(T)) : null;
    }

    private void StartMusic()
    {
        musicSource.volume = 0;
        musicFadeActive = true;
        if (PlaysMusic(iPhoneSettings.generation) && musicClips.Length > 0)
        {
            musicSource.clip = musicClips[CorvidEngine.Random.Range(0, musicClips.Length)];
            musicSource.Play();
        }
    }

    // The landscape side a steep side tilt asks for; Unknown leaves the request as it is.
    public static ScreenOrientation OrientationForTilt(Vector3 acceleration)
    {
        float length = Mathf.Sqrt(acceleration.x * acceleration.x + acceleration.y * acceleration.y + acceleration.z * acceleration.z);
        if (length == 0)
            return ScreenOrientation.Unknown;
        float x = acceleration.x / length;
        if (x > 0.8f)
            return ScreenOrientation.LandscapeRight;
        if (-x > 0.8f)
            return ScreenOrientation.LandscapeLeft;
        return ScreenOrientation.Unknown;
    }

    private static void FollowTilt(Vector3 acceleration)
    {
        ScreenOrientation requested = OrientationForTilt(acceleration);
        if (requested != ScreenOrientation.Unknown)
            Screen.orientation = requested;
    }

    private void StepByKeys(FrontEndInput input)
    {
        if (levelList.Count == 0)
            return;
        if (input.nextKeyReleased)
            selectedLevel = selectedLevel + 1 >= levelList.Count ? 0 : selectedLevel + 1;
        if (input.previousKeyReleased)
            selectedLevel = selectedLevel - 1 < 0 ? levelList.Count - 1 : selectedLevel - 1;
    }

    private void RunSplash(float frameTime)
    {
        if (!splashPending)
            return;
        splashElapsed += frameTime;
        if (splashElapsed <= splashDuration)
            return;
        splashPending = false;
        StartMusic();
        if (PlaysMusic(iPhoneSettings.generation))
            AdNetworkPlugin.ShowInterstitial(null);
    }

    private void RunLoading(float frameTime)
    {
        loadDelayTime += frameTime;
        if (loadDelayTime > LoadDelay && loadPending)
        {
            loadPending = false;
            Application.LoadLevelAsync(levelList[selectedLevel].sceneName);
        }
        loadingFrameTime += frameTime;
        if (loadingFrameTime > SpinnerFrameTime)
        {
            loadingFrameTime = 0;
            if (++loadingFrame >= loadingFrames.Length)
                loadingFrame = 1;
        }
    }

    private void DragLeaderboard(FrontEndInput input)
    {
        if (input.phase == TouchPhase.Began && LeaderboardDragArea.Contains(ToTouchSpace(input.position)))
            leaderboardDragging = true;
        else if (input.phase == TouchPhase.Moved && leaderboardDragging)
            leaderboardScroll.y += input.movement.y;
        else if (input.phase == TouchPhase.Ended && leaderboardDragging)
            leaderboardDragging = false;
    }

    private void DragCarousel(FrontEndInput input)
    {
        if (input.phase == TouchPhase.Began)
        {
            slideOffset = 0;
            slideCommitted = false;
        }
        else if (input.phase == TouchPhase.Moved && !slideCommitted)
        {
            float dx = input.movement.x;
            if ((selectedLevel == levelList.Count - 1 && dx <= 0) || (selectedLevel == 0 && dx >= 0))
                return;
            slideOffset += dx;
            if (Mathf.Abs(slideOffset) >= SlideThreshold)
            {
                slideCommitted = true;
                ChangeSelection(slideOffset >= 0 ? -1 : 1);
                slideOffset = 0;
            }
        }
        else if (input.phase == TouchPhase.Ended && !slideCommitted)
        {
            float size = Mathf.Abs(slideOffset);
            if (size > 0 && size < SlideThreshold)
                autoSlide = true;
        }
    }

    private void RunAutoSlide(float frameTime)
    {
        if (Mathf.Abs(slideOffset) >= SlideThreshold)
            autoSlide = false;
        else if (slideOffset > 0)
        {
            slideOffset += AutoSlideSpeed * frameTime;
            if (slideOffset > SlideThreshold)
            {
                autoSlide = false;
                ChangeSelection(-1);
                slideOffset = 0;
            }
        }
        else if (slideOffset < 0)
        {
            slideOffset -= AutoSlideSpeed * frameTime;
            if (slideOffset < -SlideThreshold)
            {
                autoSlide = false;
                ChangeSelection(1);
                slideOffset = 0;
            }
        }
    }

    private void ChangeSelection(int step)
    {
        int count = levelList.Count;
        if (count == 0)
            return;
        selectedLevel += step;
        if (selectedLevel >= count)
            selectedLevel = 0;
        else if (selectedLevel < 0)
            selectedLevel = count - 1;
        FindOwnScoreRow();
    }

    private void UpdatePanels()
    {
        float t = Mathf.Abs(slideOffset) / SlideThreshold;
        Vector2[] s = panelSlots;
        Vector2[] p = panelPositions;
        if (slideOffset >= 0)
        {
            p[2] = Lerp(s[2], s[3], t);
            p[1] = Lerp(s[1], s[2], t);
            p[0] = new Vector2(Mathf.Lerp(s[0].x, s[1].x, t), s[0].y);
            p[3] = Lerp(s[3], s[4], t);
            p[4] = s[4];
            panelScales[1] = Mathf.Lerp(0.75f, 1.0f, t);
            panelScales[0] = panelScales[3] = panelScales[4] = 0.75f;
        }
        else
        {
            p[2] = Lerp(s[2], s[1], t);
            p[1] = Lerp(s[1], s[0], t);
            p[0] = s[0];
            p[3] = Lerp(s[3], s[2], t);
            p[4] = new Vector2(Mathf.Lerp(s[4].x, s[3].x, t), s[4].y);
            panelScales[3] = Mathf.Lerp(0.75f, 1.0f, t);
            panelScales[0] = panelScales[1] = panelScales[4] = 0.75f;
        }
        panelScales[2] = Mathf.Lerp(1.0f, 0.75f, t);
    }

    private void RunMusicFade(float frameTime)
    {
        if (!musicFadeActive)
            return;
        musicFadeTime += frameTime;
        float v = musicFadeTime / musicFadeDuration;
        if (v > 1)
        {
            v = 1;
            musicFadeActive = false;
        }
        musicSource.volume = v;
    }

    private static Vector2 Lerp(Vector2 a, Vector2 b, float t)
    {
        return new Vector2(Mathf.Lerp(a.x, b.x, t), Mathf.Lerp(a.y, b.y, t));
    }
}
