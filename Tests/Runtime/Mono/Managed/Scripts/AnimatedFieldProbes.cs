using System;
using CorvidEngine;

namespace CorvidTests
{
    // Fields an animation writes; the derived script is found through its base script.
    public class AnimatedFieldProbe : MonoBehaviour
    {
        public float speed;
        public int count;
        public bool lit;
        public Vector3 offset;
    }

    public class FasterFieldProbe : AnimatedFieldProbe
    {
        public float boost;
    }

    // Managed memory made after a collection, where a moved instance used to lie, and checked
    // afterwards for writes that missed their instance.
    public static class HeapFiller
    {
        const float kPattern = 7.25f;
        static float[][] s_Filled;

        public static void Fill(int arrays)
        {
            s_Filled = new float[arrays][];
            for (int i = 0; i < arrays; ++i)
            {
                s_Filled[i] = new float[32];
                for (int j = 0; j < s_Filled[i].Length; ++j)
                    s_Filled[i][j] = kPattern;
            }
        }

        public static bool Intact()
        {
            foreach (float[] filled in s_Filled)
                foreach (float value in filled)
                    if (value != kPattern)
                        return false;
            return true;
        }

        // Short-lived objects, so the next collection has work beside the instance.
        public static void Churn(int objects)
        {
            object[] kept = new object[16];
            for (int i = 0; i < objects; ++i)
                kept[i % kept.Length] = new float[8];
        }
    }
}
