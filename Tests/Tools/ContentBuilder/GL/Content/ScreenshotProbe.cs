using CorvidEngine;

// Asks for a screenshot on the second frame.
public class ScreenshotProbe : MonoBehaviour
{
    void Update()
    {
        if (Time.frameCount == 2)
            Application.CaptureScreenshot("probe shot.png");
    }
}
