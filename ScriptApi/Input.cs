using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    public enum TouchPhase
    {
        Began = 0,
        Moved = 1,
        Stationary = 2,
        Ended = 3,
        Canceled = 4
    }

    // The leading fields of the input layer's touch record, in its order and widths:
    // the engine copies them in as one block.
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        private int m_FingerId;
        private Vector2 m_Position;
        private Vector2 m_PositionDelta;
        private float m_TimeDelta;
        private int m_TapCount;
        private int m_Phase;

        public int fingerId { get { return m_FingerId; } }
        public Vector2 position { get { return m_Position; } }
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        public float deltaTime { get { return m_TimeDelta; } }
        public int tapCount { get { return m_TapCount; } }
        public TouchPhase phase { get { return (TouchPhase)m_Phase; } }
    }

    public sealed class Input
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool GetKeyString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool GetKeyUpString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool GetKeyDownString(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetAxis(string axisName);

        public static bool GetKey(string name)
        {
            return GetKeyString(name);
        }

        public static bool GetKeyDown(string name)
        {
            return GetKeyDownString(name);
        }

        public static bool GetKeyUp(string name)
        {
            return GetKeyUpString(name);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButton(int button);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool GetMouseButtonDown(int button);

        public static Vector3 mousePosition
        {
            get { Vector3 value; INTERNAL_get_mousePosition(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_mousePosition(out Vector3 value);

        public static Vector3 acceleration
        {
            get { Vector3 value; INTERNAL_get_acceleration(out value); return value; }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_get_acceleration(out Vector3 value);

        public static Touch GetTouch(int index)
        {
            Touch touch;
            GetTouch(index, out touch);
            return touch;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetTouch(int index, out Touch touch);

        public static extern int touchCount
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static Touch[] touches
        {
            get
            {
                int count = touchCount;
                Touch[] result = new Touch[count];
                for (int i = 0; i < count; ++i)
                    result[i] = GetTouch(i);
                return result;
            }
        }

        public static extern string compositionString
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static Vector2 compositionCursorPos
        {
            set { INTERNAL_set_compositionCursorPos(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_set_compositionCursorPos(ref Vector2 value);
    }

    public enum ScreenOrientation
    {
        Unknown = 0,
        Portrait = 1,
        PortraitUpsideDown = 2,
        LandscapeLeft = 3,
        LandscapeRight = 4,
        AutoRotation = 5
    }

    public sealed class Screen
    {
        public static extern int width
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern int height
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern ScreenOrientation orientation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int sleepTimeout
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    public sealed class iPhoneSettings
    {
        public static extern int generation
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }

    public sealed class PlayerPrefsException : System.Exception
    {
        public PlayerPrefsException(string error) : base(error) {}
    }

    // Integers and floats only; there are no string preferences and no deletion.
    public sealed class PlayerPrefs
    {
        private const string kRefusedMessage = "The preferences refused to store";

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool TrySetInt(string key, int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool TrySetFloat(string key, float value);

        public static void SetInt(string key, int value)
        {
            if (!TrySetInt(key, value))
                throw new PlayerPrefsException(kRefusedMessage);
        }

        public static void SetFloat(string key, float value)
        {
            if (!TrySetFloat(key, value))
                throw new PlayerPrefsException(kRefusedMessage);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetInt(string key, int defaultValue);

        public static int GetInt(string key)
        {
            return GetInt(key, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetFloat(string key, float defaultValue);

        public static float GetFloat(string key)
        {
            return GetFloat(key, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasKey(string key);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Save();
    }
}
