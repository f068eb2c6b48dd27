namespace CorvidEngine
{
    // A stored set of styles; the GUI makes one current for every pass.
    public sealed class GUISkin : ScriptableObject
    {
        // Nothing of the skin reaches the engine yet.
        internal void MakeCurrent() {}
    }
}
