using CorvidEngine;

// Logs the layout family the front end chose for the machine, each frame.
public class FrontEndLayoutProbe : MonoBehaviour
{
    void Update()
    {
        FrontEndMenu menu = (FrontEndMenu)GameObject.Find("FrontEnd").GetComponent(typeof(FrontEndMenu));
        Debug.Log("FrontEndLayoutProbe tablet " + menu.tabletLayout + " slot " + FrontEndMenu.panelSlots[2] + " touch scale " + menu.TouchScale
            + " screen " + Screen.width + " x " + Screen.height + " orientation " + Screen.orientation);
    }
}
