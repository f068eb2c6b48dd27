using System.Runtime.InteropServices;

namespace CorvidEngine
{
    [StructLayout(LayoutKind.Sequential)]
    public struct Color
    {
        public float r;
        public float g;
        public float b;
        public float a;

        public Color(float r, float g, float b, float a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        public Color(float r, float g, float b)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = 1;
        }

        public static Color red { get { return new Color(1, 0, 0, 1); } }
        public static Color white { get { return new Color(1, 1, 1, 1); } }
        public static Color black { get { return new Color(0, 0, 0, 1); } }

        public static implicit operator Vector4(Color c)
        {
            return new Vector4(c.r, c.g, c.b, c.a);
        }

        public override int GetHashCode()
        {
            return ((Vector4)this).GetHashCode();
        }

        // Exact, with NaN equal to NaN.
        public override bool Equals(object other)
        {
            if (!(other is Color))
                return false;
            Color c = (Color)other;
            return r.Equals(c.r) && g.Equals(c.g) && b.Equals(c.b) && a.Equals(c.a);
        }

        public override string ToString()
        {
            return string.Format("RGBA({0:F3}, {1:F3}, {2:F3}, {3:F3})", r, g, b, a);
        }
    }

    // One 32-bit word, red in the lowest-addressed byte.
    [StructLayout(LayoutKind.Sequential)]
    public struct Color32
    {
        public byte r;
        public byte g;
        public byte b;
        public byte a;

        public Color32(byte r, byte g, byte b, byte a)
        {
            this.r = r;
            this.g = g;
            this.b = b;
            this.a = a;
        }

        // Truncates: 0.5 quantises to 127.
        public static implicit operator Color32(Color c)
        {
            return new Color32(Quantise(c.r), Quantise(c.g), Quantise(c.b), Quantise(c.a));
        }

        private static byte Quantise(float channel)
        {
            return (byte)(int)((double)Mathf.Clamp01(channel) * 255.0);
        }

        public override string ToString()
        {
            return string.Format("RGBA({0}, {1}, {2}, {3})", r, g, b, a);
        }
    }
}
