using System;
using System.Collections.Generic;
using CorvidEngine;

// Script classes whose fields the script-field fuzz target reads from its input: one of every kind.
#pragma warning disable 649
namespace CorvidFuzz
{
    public enum SmallEnum : byte { A, B }
    public enum WideEnum : long { X }

    [Serializable]
    public class Node
    {
        public int v;
        public string s;
        public Node next;
        public List<Node> children;
        public float[] weights;
    }

    public class Everything : MonoBehaviour
    {
        public bool flag;
        public byte small;
        public int number;
        public float single;
        public double wide;
        public string text;
        public Vector2 v2;
        public Vector3 v3;
        public Vector4 v4;
        public Quaternion rotation;
        public Rect area;
        public Matrix4x4 matrix;
        public Bounds bounds;
        public Color color;
        public Color32 color32;
        public LayerMask mask;
        public SmallEnum smallEnum;
        public WideEnum wideEnum;
        public GameObject target;
        public Transform place;
        public AnimationCurve curve;
        public Node node;
        public int[] ints;
        public List<string> names;
        public Node[] nodes;
        public List<Node> nodeList;
        public Transform[] places;
        public Vector3[] points;
        public Color32[] tints;
        public bool[] flags;
        public byte[] bytes;
        public Rect[] rects;
        public LayerMask[] masks;
    }

    public class Plain : MonoBehaviour
    {
        public int a;
        public string s;
        public List<int> list;
        public int tail;
    }
}
