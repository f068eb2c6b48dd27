using System;
using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    public static class RefillMeterTests
    {
        private static readonly DateTime kNow = new DateTime(2026, 3, 14, 10, 30, 0);

        // A store holding the value, stamped the given seconds before the set clock.
        private static Store Meter(float value, int secondsAgo)
        {
            Store store = new Store();
            FrontEndClock.Set(kNow.AddSeconds(-secondsAgo));
            RefillMeter.SaveTimestamp();
            FrontEndClock.Set(kNow);
            PlayerPrefs.SetFloat(GameTexts.RefillValueKey, value);
            PlayerPrefs.Save();
            return store;
        }

        private static float Stored()
        {
            return PlayerPrefs.GetFloat(GameTexts.RefillValueKey);
        }

        private static DateTime Stamp()
        {
            return new DateTime(PlayerPrefs.GetInt(GameTexts.StampYearKey), PlayerPrefs.GetInt(GameTexts.StampMonthKey), PlayerPrefs.GetInt(GameTexts.StampDayKey),
                PlayerPrefs.GetInt(GameTexts.StampHourKey), PlayerPrefs.GetInt(GameTexts.StampMinuteKey), PlayerPrefs.GetInt(GameTexts.StampSecondKey));
        }

        private static void Finish(Store store)
        {
            FrontEndClock.UseLocalTime();
            store.Dispose();
        }

        public static void RefillAndGetWritesOnlyWhenAWholeUnitAccrues()
        {
            // stored, seconds since the stamp, returned, whether it stored and restamped
            object[][] cases =
            {
                new object[] { 3.0f, 1080, 5.0f, true },
                new object[] { 3.0f, 300, 3.5555556f, false },
                new object[] { 3.0f, 540, 4.0f, true },
                new object[] { 14.9f, 86400, 15.0f, true },
                new object[] { 50.0f, 86400, 50.0f, false },
                new object[] { 15.0f, 86400, 15.0f, false },
            };
            foreach (object[] row in cases)
            {
                Store store = Meter((float)row[0], (int)row[1]);
                try
                {
                    DateTime stampBefore = Stamp();
                    string what = string.Format("{0} stamped {1} s ago", row[0], row[1]);
                    Expect.Equal(row[2], RefillMeter.RefillAndGet(), what);
                    bool wrote = (bool)row[3];
                    Expect.Equal(wrote ? row[2] : row[0], Stored(), what + ": stored");
                    Expect.Equal(wrote ? kNow : stampBefore, Stamp(), what + ": stamp");
                    store.Reopen();
                    Expect.Equal(wrote ? row[2] : row[0], Stored(), what + ": on disk");
                }
                finally
                {
                    Finish(store);
                }
            }
        }

        public static void TheFractionIsRecomputedFromTheUnchangedStamp()
        {
            Store store = Meter(3.0f, 300);
            try
            {
                Expect.Equal(3.5555556f, RefillMeter.RefillAndGet(), "300 s");
                FrontEndClock.Set(kNow.AddSeconds(240));
                Expect.Equal(4.0f, RefillMeter.RefillAndGet(), "240 s later");
                Expect.Equal(4.0f, Stored(), "stored at the whole unit");
                Expect.Equal(kNow.AddSeconds(240), Stamp(), "restamped");
            }
            finally
            {
                Finish(store);
            }
        }

        public static void SpendingTakesAUnitOrAFullMetersFraction()
        {
            // stored, spent, left
            object[][] cases =
            {
                new object[] { 15.7f, true, 14.0f },
                new object[] { 50.0f, true, 49.0f },
                new object[] { 0.9f, false, 0.9f },
                new object[] { 1.2f, true, 0.2f },
            };
            foreach (object[] row in cases)
            {
                Store store = Meter((float)row[0], 0);
                try
                {
                    Expect.Equal(row[1], RefillMeter.TrySpendUnit(), "spend from " + row[0]);
                    Expect.Near((float)row[2], Stored(), 1e-6f, "left of " + row[0]);
                }
                finally
                {
                    Finish(store);
                }
            }
        }

        public static void ASpendStoresWithoutSaving()
        {
            Store store = Meter(5.0f, 0);
            try
            {
                byte[] onDisk = store.Bytes();
                FrontEndClock.Set(kNow.AddSeconds(60));
                Expect.True(RefillMeter.TrySpendUnit(), "spent");
                Expect.Equal(kNow.AddSeconds(60), Stamp(), "restamped");
                Expect.Equal(Convert.ToBase64String(onDisk), Convert.ToBase64String(store.Bytes()), "the file as it was");
                PlayerPrefs.Save();
                store.Reopen();
                Expect.Near(4.1111111f, Stored(), 1e-5f, "saved later, with the fraction");
            }
            finally
            {
                Finish(store);
            }
        }

        public static void AddingUnitsRefillsFirstAndIsNotCapped()
        {
            Store store = Meter(12.0f, 600);
            try
            {
                RefillMeter.AddUnits(20);
                Expect.Equal(kNow, Stamp(), "the refill's own write restamped");
                store.Reopen();
                Expect.Near(33.111111f, Stored(), 1e-5f, "stored and saved");
            }
            finally
            {
                Finish(store);
            }
        }

        public static void AFirstRunStampsNowAndTheUpdateRestampsAFullMeter()
        {
            Store store = new Store();
            try
            {
                FrontEndClock.Set(kNow);
                Expect.Equal(0, RefillMeter.SecondsSinceTimestamp(), "an absent stamp counts as now");
                Expect.Equal(kNow, Stamp(), "and is made");
                PlayerPrefs.SetFloat(GameTexts.RefillValueKey, 50.0f);
                FrontEndClock.Set(kNow.AddHours(5));
                Expect.Equal(50.0f, RefillMeter.RefillMeterUpdate(), "a full meter");
                Expect.Equal(kNow.AddHours(5), Stamp(), "restamped even when full");
                store.Reopen();
                Expect.Equal(50.0f, Stored(), "saved");
            }
            finally
            {
                Finish(store);
            }
        }

        public static void AClockSetBackTakesNothingAway()
        {
            Store store = Meter(7.5f, -3600);
            try
            {
                Expect.Equal(-3600, RefillMeter.SecondsSinceTimestamp(), "the stamp an hour ahead");
                Expect.Equal(7.5f, RefillMeter.RefillAndGet(), "read");
                Expect.Equal(7.5f, RefillMeter.RefillMeterUpdate(), "update");
                Expect.Equal(7.5f, Stored(), "stored as it was");
                Expect.Equal(kNow, Stamp(), "restamped to the clock");
            }
            finally
            {
                Finish(store);
            }
        }

        public static void AStampNamingNoMomentCountsAsAbsent()
        {
            string[] fields = { GameTexts.StampMonthKey, GameTexts.StampDayKey, GameTexts.StampHourKey, GameTexts.StampSecondKey };
            int[] values = { 0, 31, 24, -1 };   // month 0 after a cut write; 31 March is real but 31 of month 4 not
            for (int i = 0; i < fields.Length; ++i)
            {
                Store store = Meter(3.0f, 1080);
                try
                {
                    if (fields[i] == GameTexts.StampDayKey)
                        PlayerPrefs.SetInt(GameTexts.StampMonthKey, 4);
                    PlayerPrefs.SetInt(fields[i], values[i]);
                    string what = fields[i] + " " + values[i];
                    Expect.Equal(3.0f, RefillMeter.RefillAndGet(), what + ": nothing accrued");
                    Expect.Equal(kNow, Stamp(), what + ": made anew");
                    FrontEndClock.Set(kNow.AddSeconds(540));
                    Expect.Equal(4.0f, RefillMeter.RefillAndGet(), what + ": refills from the new stamp");
                }
                finally
                {
                    Finish(store);
                }
            }
        }

        public static void AValueThatIsNoNumberReadsZero()
        {
            foreach (float bad in new[] { float.NaN, float.PositiveInfinity, float.NegativeInfinity })
            {
                Store store = Meter(bad, 1080);
                try
                {
                    Expect.Equal(0f, RefillMeter.ReadRefillValue(), "read " + bad);
                    Expect.Equal(2.0f, RefillMeter.RefillAndGet(), "refilled " + bad);
                    Expect.Equal(2.0f, Stored(), "stored " + bad);
                    Expect.True(RefillMeter.TrySpendUnit(), "spent " + bad);
                    Expect.Equal(1.0f, Stored(), "left " + bad);
                }
                finally
                {
                    Finish(store);
                }
            }
        }
    }
}
