using System.Globalization;
using CorvidEngine;

// Logs, after the animation has written each frame, the time, the fixed steps the frame
// held and its object's x, and the argument of each event the clip sends it.
public class AnimationProbe : MonoBehaviour
{
    private int m_FixedSteps;

    void FixedUpdate()
    {
        m_FixedSteps++;
    }

    void LateUpdate()
    {
        Debug.Log("AnimationProbe frame " + Time.frameCount + " t=" + Time.time.ToString("R", CultureInfo.InvariantCulture)
                  + " fixed=" + m_FixedSteps + " x=" + transform.position.x.ToString("R", CultureInfo.InvariantCulture));
        m_FixedSteps = 0;
    }

    void Halfway(int value)
    {
        Debug.Log("AnimationProbe event " + value + " frame " + Time.frameCount);
    }
}
