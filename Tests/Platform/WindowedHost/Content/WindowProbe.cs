using System.Globalization;
using CorvidEngine;

// Reports every frame's acceleration and every touch the input manager holds, so a test
// can follow what the window's keys and pointer became on the device.
public class WindowProbe : MonoBehaviour
{
    // Something for the preferences store to keep when the application terminates.
    void Start()
    {
        PlayerPrefs.SetInt("WindowProbe started", 1);
    }

    void Update()
    {
        CultureInfo invariant = CultureInfo.InvariantCulture;
        Vector3 a = Input.acceleration;
        Debug.Log("WindowProbe tilt " + Time.frameCount + " " + a.x.ToString("R", invariant) + " " + a.y.ToString("R", invariant) + " "
            + a.z.ToString("R", invariant));
        for (int i = 0; i < Input.touchCount; ++i)
        {
            Touch t = Input.GetTouch(i);
            Debug.Log("WindowProbe touch " + Time.frameCount + " " + t.fingerId + " " + t.phase + " " + t.position.x.ToString("R", invariant) + " "
                + t.position.y.ToString("R", invariant) + " " + t.deltaPosition.x.ToString("R", invariant) + " "
                + t.deltaPosition.y.ToString("R", invariant));
        }
    }
}
