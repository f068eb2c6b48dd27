using System.Collections.Generic;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    // Detaches its parent's children while its own game object is being destroyed,
    // when it can no longer move itself.
    public class DetachOnDestroy : MonoBehaviour
    {
        void OnDestroy()
        {
            transform.parent.DetachChildren();
        }
    }

    public static class TransformTests
    {
        private static void ExpectNear(Vector3 expected, Vector3 actual, string what)
        {
            Expect.Near(expected, actual, 1e-5f, what);
        }

        // Same rotation up to the sign of the quaternion.
        private static void ExpectSameRotation(Quaternion expected, Quaternion actual, string what)
        {
            Expect.Near(1, Mathf.Abs(Quaternion.Dot(expected, actual)), 1e-5f, what);
        }

        private static Transform NewTransform(string name, Transform parent)
        {
            Transform t = new GameObject(name).transform;
            if (parent != null)
                t.parent = parent;
            return t;
        }

        private static void Destroy(params Transform[] roots)
        {
            foreach (Transform t in roots)
                Object.DestroyObject(t.gameObject);
            EngineClock.Step(10);
        }

        public static void TranslateMovesByDirectionsNotScaledByTheParent()
        {
            Transform parent = NewTransform("parent", null);
            parent.localScale = new Vector3(2, 2, 2);
            Transform child = NewTransform("child", parent);
            child.rotation = Quaternion.Euler(0, 90, 0);

            child.Translate(new Vector3(0, 0, 1));
            ExpectNear(new Vector3(1, 0, 0), child.position, "Space.Self by default");
            child.Translate(new Vector3(0, 0, 1), Space.World);
            ExpectNear(new Vector3(1, 0, 1), child.position, "Space.World");
            child.Translate(0, 0, 1, parent);
            ExpectNear(new Vector3(1, 0, 2), child.position, "relative to an unrotated transform");
            Transform gone = NewTransform("gone", null);
            gone.rotation = Quaternion.Euler(0, 90, 0);
            Destroy(gone);
            child.Translate(new Vector3(0, 1, 0), gone);
            ExpectNear(new Vector3(1, 1, 2), child.position, "a destroyed reference moves in world space");
            Destroy(parent);
        }

        public static void RotateTurnsAboutLocalOrWorldAxes()
        {
            Transform parent = NewTransform("parent", null);
            parent.rotation = Quaternion.Euler(90, 0, 0);
            Transform child = NewTransform("child", parent);
            child.localRotation = Quaternion.Euler(0, 0, 30);
            Quaternion q = Quaternion.Euler(0, 90, 0);

            Quaternion before = child.localRotation;
            child.Rotate(new Vector3(0, 90, 0));
            ExpectSameRotation(before * q, child.localRotation, "Space.Self multiplies the local rotation on the right");

            before = child.rotation;
            child.Rotate(0, 90, 0, Space.World);
            ExpectSameRotation(q * before, child.rotation, "Space.World turns about the world y axis");

            before = child.rotation;
            child.Rotate(Vector3.up, 90, Space.World);
            ExpectSameRotation(q * before, child.rotation, "axis and angle about a world axis");
            Destroy(parent);
        }

        public static void RotateAroundAPointMovesAndTurns()
        {
            Transform t = NewTransform("orbiter", null);
            t.position = new Vector3(1, 0, 0);
            t.RotateAround(Vector3.zero, Vector3.up, 90);
            ExpectNear(new Vector3(0, 0, -1), t.position, "position");
            ExpectSameRotation(Quaternion.AngleAxis(90, Vector3.up), t.rotation, "rotation");

            Quaternion before = t.rotation;
            t.RotateAround(Vector3.zero, 1.0f);
            Expect.Equal(before, t.rotation, "a zero axis changes nothing");
            Destroy(t);
        }

        public static void LookAtEdgeCases()
        {
            Transform t = NewTransform("looker", null);
            t.position = new Vector3(1, 2, 3);
            t.rotation = Quaternion.Euler(10, 20, 30);
            Quaternion before = t.rotation;
            t.LookAt(t.position);
            Expect.Equal(before, t.rotation, "its own position leaves the rotation");

            t.LookAt(new Vector3(1, 7, 3));
            ExpectNear(Vector3.up, t.forward, "looking along up falls back to the from-to rotation");

            Transform target = NewTransform("target", null);
            Destroy(target);
            before = t.rotation;
            t.LookAt(target);
            Expect.Equal(before, t.rotation, "a destroyed target is ignored");

            t.forward = Vector3.zero;
            Expect.Equal(Quaternion.identity, t.rotation, "a zero forward gives the identity");
            Destroy(t);
        }

        public static void ChildrenEnumerateAndDetach()
        {
            Transform root = NewTransform("root", null);
            Transform[] children = { NewTransform("a", root), NewTransform("b", root), NewTransform("c", root) };
            Transform grandchild = NewTransform("d", children[1]);

            List<Transform> seen = new List<Transform>();
            foreach (Transform child in root)
            {
                seen.Add(child);
                if (seen.Count == 1)
                    children[2].parent = null;
            }
            Expect.Equal(2, seen.Count, "a child detached during the walk shortens it");
            Expect.True(seen[0] == children[0] && seen[1] == children[1], "children in order");

            Expect.Equal(grandchild, root.Find("b/d"), "Find by path");
            Expect.Equal(null, root.FindChild("d"), "Find matches direct children only");
            Expect.Equal(root, grandchild.root, "root");
            Expect.True(grandchild.IsChildOf(root) && grandchild.IsChildOf(grandchild) && !root.IsChildOf(grandchild), "IsChildOf");
            Expect.Raises<System.NullReferenceException>(() => grandchild.IsChildOf(null), "IsChildOf a null transform");

            foreach (int index in new int[] { -1, 2 })
                Expect.Raises<CorvidException>(() => root.GetChild(index), "Transform child out of bounds", "GetChild(" + index + ")");

            root.position = new Vector3(1, 1, 1);
            grandchild.position = new Vector3(4, 5, 6);
            root.DetachChildren();
            Expect.Equal(0, root.childCount, "DetachChildren");
            Expect.Equal(null, children[1].parent, "detached children are roots");
            ExpectNear(new Vector3(4, 5, 6), grandchild.position, "and keep their world pose");
            root.DetachChildren();
            Destroy(root, children[0], children[1], children[2]);
        }

        // The child being destroyed refuses to move: DetachChildren moves the others and ends.
        public static void DetachChildrenPassesOverAChildBeingDestroyed()
        {
            Transform root = NewTransform("root", null);
            Transform dying = NewTransform("dying", root);
            Transform other = NewTransform("other", root);
            dying.gameObject.AddComponent(typeof(DetachOnDestroy));
            Destroy(dying);
            Expect.Equal(null, other.parent, "the other child is detached");
            Expect.Equal(0, root.childCount, "the destroyed child is gone too");
            Destroy(root, other);
        }

        public static void PropertiesRoundTripThroughTheHierarchy()
        {
            Transform parent = NewTransform("parent", null);
            parent.position = new Vector3(10, 0, 0);
            parent.localScale = new Vector3(2, 2, 2);
            Transform child = NewTransform("child", parent);
            ExpectNear(new Vector3(0.5f, 0.5f, 0.5f), child.localScale, "parenting keeps the world scale");
            child.localScale = Vector3.one;
            child.position = new Vector3(12, 0, 0);
            ExpectNear(new Vector3(1, 0, 0), child.localPosition, "the world position is stored in the parent's space");
            ExpectNear(new Vector3(2, 2, 2), child.lossyScale, "lossy scale");
            ExpectNear(new Vector3(14, 0, 0), child.TransformPoint(1, 0, 0), "TransformPoint");
            ExpectNear(new Vector3(1, 0, 0), child.InverseTransformPoint(new Vector3(14, 0, 0)), "InverseTransformPoint");
            ExpectNear(new Vector3(14, 0, 0), child.localToWorldMatrix.MultiplyPoint(new Vector3(1, 0, 0)), "local-to-world matrix");
            ExpectNear(new Vector3(1, 0, 0), child.worldToLocalMatrix.MultiplyPoint(new Vector3(14, 0, 0)), "world-to-local matrix");
            child.localEulerAngles = new Vector3(0, 90, 0);
            ExpectNear(new Vector3(0, 90, 0), child.localEulerAngles, "local Euler angles");
            ExpectNear(new Vector3(0, 0, -1), child.TransformDirection(Vector3.right), "directions turn but do not scale");
            ExpectNear(Vector3.right, child.InverseTransformDirection(new Vector3(0, 0, -1)), "InverseTransformDirection");
            ExpectNear(new Vector3(0, 0, -1), child.right, "right");

            Transform dead = NewTransform("dead", null);
            Destroy(dead);
            Expect.Raises<System.NullReferenceException>(() => { Vector3 p = dead.position; }, "a destroyed transform");
            Destroy(parent);
        }
    }
}
