using System.Collections;
using System.Globalization;
using CorvidEngine;

// Logs its life cycle and its serialized fields, so a run shows the level played; turns
// the spinner about its up axis each frame and draws a button.
public class LevelProbe : MonoBehaviour
{
    public int count;
    public float speed;
    public string greeting;
    public Vector3 offset;
    public Transform target;
    public int[] steps;
    public Transform spinner;
    public float degreesPerSecond;

    private int m_Frame;
    private bool m_SkinLogged;

    void Awake()
    {
        Debug.Log("LevelProbe Awake");
    }

    void Start()
    {
        Debug.Log("LevelProbe Start");
        StartCoroutine(WaitThenLog());
    }

    IEnumerator WaitThenLog()
    {
        yield return new WaitForSeconds(0.5f);
        Debug.Log("LevelProbe coroutine after WaitForSeconds(0.5)");
        yield return null;
        Debug.Log("LevelProbe coroutine after yield null");
    }

    void Update()
    {
        if (spinner != null)
            spinner.Rotate(0, degreesPerSecond * Time.deltaTime, 0);
        m_Frame++;
        Debug.Log("LevelProbe Update " + m_Frame + ": " + Describe());
    }

    // Once, the default skin's button and label as stored: their padding differs by 6 in
    // width only once the stored edges reached the native styles.
    void OnGUI()
    {
        if (GUI.PushButton(new Rect(20, 60, 120, 40), "Ski"))
            Debug.Log("LevelProbe button pushed");
        if (m_SkinLogged || Event.activeEvent.type != EventType.Repaint)
            return;
        m_SkinLogged = true;
        GUILabelContent content = new GUILabelContent("Ski");
        Vector2 button = GUI.skin.button.CalcSize(content);
        Vector2 label = GUI.skin.label.CalcSize(content);
        Debug.Log("GameSkin button=" + GUI.skin.button.normal.background.name + " font=" + GUI.skin.font.name
            + " paddingReapplied=" + PaddingReapplied(content, button.x) + " widthOverLabel=" + (button.x - label.x).ToString(CultureInfo.InvariantCulture) + " heightOverLabel=" + (button.y - label.y).ToString(CultureInfo.InvariantCulture));
    }

    // How much wider the stored button measures with 10 more left padding set through the
    // edge's own setter: 10 when the stored style's edges still know their style.
    static string PaddingReapplied(GUILabelContent content, float before)
    {
        GUI.skin.button.padding.left += 10;
        float after = GUI.skin.button.CalcSize(content).x;
        GUI.skin.button.padding.left -= 10;
        return (after - before).ToString(CultureInfo.InvariantCulture);
    }

    string Describe()
    {
        CultureInfo invariant = CultureInfo.InvariantCulture;
        return "count=" + count
            + " speed=" + speed.ToString(invariant)
            + " greeting=\"" + greeting + "\""
            + " offset=(" + offset.x.ToString(invariant) + ", " + offset.y.ToString(invariant) + ", " + offset.z.ToString(invariant) + ")"
            + " target=" + (target != null ? "set" : "none")
            + " steps=[" + string.Join(" ", steps) + "]";
    }
}
