using System;
using CorvidEngine;

// Private fields are only read by the serializer.
#pragma warning disable 414
namespace CorvidTests
{
    // Script classes whose serialized fields the field-transfer tests pin byte by byte.
    public class BoolBetweenInts : MonoBehaviour { public int a = 1; public bool flag = true; public int b = 2; }

    public class MatrixAndColors : MonoBehaviour
    {
        public Matrix4x4 matrix = RowMajorCount();
        public Color32 color32 = new Color32 { r = 1, g = 2, b = 3, a = 4 };
        public LayerMask mask;
        public Bounds bounds;
        public double wide = 0.5;

        // Element (r, c) holds 4r + c + 1, so row-by-row bytes read 1, 2, ... 16.
        static Matrix4x4 RowMajorCount()
        {
            Matrix4x4 m = new Matrix4x4();
            m.m00 = 1; m.m01 = 2; m.m02 = 3; m.m03 = 4;
            m.m10 = 5; m.m11 = 6; m.m12 = 7; m.m13 = 8;
            m.m20 = 9; m.m21 = 10; m.m22 = 11; m.m23 = 12;
            m.m30 = 13; m.m31 = 14; m.m32 = 15; m.m33 = 16;
            return m;
        }
    }

    public enum SmallEnum : byte { A, B = 5 }
    public enum WideEnum : long { X = 1 }
    public class Enums : MonoBehaviour { public SmallEnum small = SmallEnum.B; public WideEnum wide = WideEnum.X; public int tail = 3; }

    [Serializable] public class Inner { public int x = 7; public Inner loop; }
    public class WithNested : MonoBehaviour { public Inner inner; public string text; public int after = 9; }

    public class SelectionBase : MonoBehaviour { public int baseField = 1; }
    [SerializePrivateVariables] public class PrivateBase : SelectionBase { private int basePrivate = 2; }
    public class Selection : PrivateBase
    {
        private int hidden = 100;
        protected int prot = 101;
        internal int inter = 102;
        [SerializeField] private int shown = 3;
        [SerializeField] protected int shownProtected = 4;
        public static int stat = 103;
        [SerializeField] static int serializedStatic = 104;
        public const int constant = 105;
        [SerializeField] public readonly int readOnly = 106;
        [NonSerialized] public int notSerialized = 107;
        public long l = 108; public short s = 109; public uint u = 110; public char ch = 'x'; public sbyte sb = 111;
        public int last = 5;
    }

    [Serializable] public class LinkA { public int v = 1; public LinkB next; public int w = 2; }
    [Serializable] public class LinkB { public int v = 1; public LinkA next; public int w = 2; }
    public class Deep : MonoBehaviour { public LinkA a; }

    public class Referrer : MonoBehaviour { public Transform target; public int after = 4; }
    public class ReferrerChild : Referrer { public int own = 5; }

    public class Mixed : MonoBehaviour
    {
        public int i = -3;
        public bool on = true;
        public float f = 1.5f;
        public new string name = "snow";
        public Vector3 position = new Vector3 { x = 1, y = 2, z = 3 };
        public Rect area = new Rect();
        public Inner inner = new Inner { x = 11 };

        public static void Scramble(Mixed m) { m.i = 0; m.on = false; m.f = 0; m.name = null; m.position = new Vector3(); m.inner = null; }
        public static string Describe(Mixed m) { return string.Join(" ", m.i, m.on ? 1 : 0, (int)(m.f * 10), m.name, (int)(m.position.x * 100 + m.position.y * 10 + m.position.z), m.inner == null ? -1 : m.inner.x); }
    }
}

namespace CorvidTests
{
    public class Arrays : MonoBehaviour
    {
        public int[] none;
        public System.Collections.Generic.List<int> list = MakeList();
        public string[] names = { "a", null };
        public Bounds[] boxes = new Bounds[2];
        public double[] wides = { 1.0 };
        public bool[] flags = { true, false, true };
        public int tail = 6;

        // Capacity 8 holding 3.
        static System.Collections.Generic.List<int> MakeList()
        {
            var list = new System.Collections.Generic.List<int>(8);
            list.Add(1); list.Add(2); list.Add(3);
            return list;
        }

        public static string Describe(Arrays a)
        {
            return string.Join(" ", a.none == null ? -1 : a.none.Length, a.list.Count, a.list.Capacity, string.Join(",", a.list), a.names[0], a.names[1] == null ? "null" : "empty", a.flags.Length);
        }
    }

    [System.Serializable] public class Item { public int v; }
    public class Items : MonoBehaviour
    {
        public Item[] items = { new Item { v = 1 }, null };
        public System.Collections.Generic.List<Item> more;
        public int tail = 8;
    }

    // Elements with no stored fields take no bytes at all.
    [System.Serializable] public class Hollow { }
    [System.Serializable] public class HollowRow { public Hollow[] cells; }
    public class HollowGrid : MonoBehaviour { public HollowRow[] rows; }
}

namespace CorvidTests
{
    public class ReferenceArrays : MonoBehaviour { public Transform[] targets = new Transform[2]; public Transform single; public Rect[] areas; public Color32[] tints; }
}

namespace CorvidTests
{
    public class WithCurve : MonoBehaviour { public int before = 1; public AnimationCurve curve; public int after = 2; }

    // Stands in for the engine's style class, whose Apply copies its fields into the native style.
    [System.Serializable]
    public class GUIStyle
    {
        public int size = 3;
        static int s_Applied;
        public void Apply() { s_Applied++; }
        public static string TakeApplied() { string count = s_Applied.ToString(); s_Applied = 0; return count; }
    }

    public class Styled : MonoBehaviour { public GUIStyle style; public GUIStyle[] more = { new GUIStyle() }; public int after = 4; }
}
