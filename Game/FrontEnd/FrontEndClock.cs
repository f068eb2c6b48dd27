using System;

// The local date and time the front end measures by; tests set it.
public static class FrontEndClock
{
    private static DateTime? s_Fixed;

    public static DateTime Now
    {
        get { return s_Fixed.HasValue ? s_Fixed.Value : DateTime.Now; }
    }

    public static void Set(DateTime moment)
    {
        s_Fixed = moment;
    }

    public static void UseLocalTime()
    {
        s_Fixed = null;
    }
}
