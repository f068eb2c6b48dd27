using System;
using CorvidEngine;

// Units that refill by themselves over wall-clock time, kept in the preferences store
// with the local time stamp the refill is measured from. Computed when read.
public class RefillMeter : MonoBehaviour
{
    public const int refillSeconds = 540;
    public const int refillCap = 15;

    private static bool s_UnreadableValueReported;

    public static void SaveTimestamp()
    {
        DateTime now = FrontEndClock.Now;
        PlayerPrefs.SetInt(GameTexts.StampYearKey, now.Year);
        PlayerPrefs.SetInt(GameTexts.StampMonthKey, now.Month);
        PlayerPrefs.SetInt(GameTexts.StampDayKey, now.Day);
        PlayerPrefs.SetInt(GameTexts.StampHourKey, now.Hour);
        PlayerPrefs.SetInt(GameTexts.StampMinuteKey, now.Minute);
        PlayerPrefs.SetInt(GameTexts.StampSecondKey, now.Second);
    }

    // A stamp that is absent or names no real moment (a cut write) is made anew.
    public static DateTime LoadTimestamp()
    {
        if (PlayerPrefs.HasKey(GameTexts.StampYearKey))
        {
            int year = PlayerPrefs.GetInt(GameTexts.StampYearKey);
            int month = PlayerPrefs.GetInt(GameTexts.StampMonthKey);
            int day = PlayerPrefs.GetInt(GameTexts.StampDayKey);
            int hour = PlayerPrefs.GetInt(GameTexts.StampHourKey);
            int minute = PlayerPrefs.GetInt(GameTexts.StampMinuteKey);
            int second = PlayerPrefs.GetInt(GameTexts.StampSecondKey);
            if (IsMoment(year, month, day, hour, minute, second))
                return new DateTime(year, month, day, hour, minute, second);
        }
        SaveTimestamp();
        return FrontEndClock.Now;
    }

    public static int SecondsSinceTimestamp()
    {
        DateTime stamp = LoadTimestamp();
        return (int)((FrontEndClock.Now - stamp).Ticks / 10000000.0);
    }

    public static float ReadRefillValue()
    {
        float value = PlayerPrefs.GetFloat(GameTexts.RefillValueKey);
        if (float.IsNaN(value) || float.IsInfinity(value))
        {
            if (!s_UnreadableValueReported)
                Debug.LogError(GameTexts.UnreadableRefillValue);
            s_UnreadableValueReported = true;
            return 0;
        }
        return value;
    }

    public static float RefillMeterUpdate()
    {
        float value = ReadRefillValue();
        float result = value;
        if (value < refillCap)
        {
            result = Refilled(value);
            PlayerPrefs.SetFloat(GameTexts.RefillValueKey, result);
        }
        SaveTimestamp();
        PlayerPrefs.Save();
        return result;
    }

    public static float RefillAndGet()
    {
        float value = ReadRefillValue();
        if (value >= refillCap)
            return value;
        float refilled = Refilled(value);
        if (Math.Floor(refilled) > Math.Floor(value))
        {
            SaveTimestamp();
            PlayerPrefs.SetFloat(GameTexts.RefillValueKey, refilled);
            PlayerPrefs.Save();
        }
        return refilled;
    }

    // Stores without saving: the race saves at its own time.
    public static bool TrySpendUnit()
    {
        float value = RefillAndGet();
        if (Math.Floor(value) == refillCap)
            value = refillCap - 1;
        else if (value < 1)
            return false;
        else
            value -= 1;
        SaveTimestamp();
        PlayerPrefs.SetFloat(GameTexts.RefillValueKey, value);
        return true;
    }

    public static void AddUnits(int n)
    {
        PlayerPrefs.SetFloat(GameTexts.RefillValueKey, RefillAndGet() + n);
        PlayerPrefs.Save();
    }

    // A clock set back accrues nothing rather than taking units away.
    private static float Refilled(float value)
    {
        int seconds = Math.Max(SecondsSinceTimestamp(), 0);
        return Math.Min(value + (float)seconds / refillSeconds, refillCap);
    }

    private static bool IsMoment(int year, int month, int day, int hour, int minute, int second)
    {
        return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= DateTime.DaysInMonth(year, month)
            && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
    }
}
