namespace CorvidEngine
{
    // Shared with the native GUI event record.
    public enum EventType
    {
        MouseDown = 0,
        MouseUp = 1,
        MouseMove = 2,
        MouseDrag = 3,
        KeyDown = 4,
        KeyUp = 5,
        ScrollWheel = 6,
        Repaint = 7,
        Layout = 8,
        DragHover = 9,
        DragDrop = 10,
        Ignore = 11,
        Used = 12
    }

    [System.Flags]
    public enum EventModifiers
    {
        None = 0,
        Shift = 1,
        Control = 2,
        Alt = 4,
        Command = 8,
        FunctionKey = 64
    }
}
