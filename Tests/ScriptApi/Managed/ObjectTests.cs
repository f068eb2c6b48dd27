using System;
using System.Reflection;
using System.Runtime.Serialization;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public static class ObjectTests
    {
        private static GameObject NewDestroyed(string name)
        {
            GameObject gone = new GameObject(name);
            Object.DestroyObject(gone);
            EngineClock.Step(10);
            return gone;
        }

        // A second wrapper of the same engine object, with no cached pointer: it is
        // found through its instance ID alone.
        private static GameObject SecondWrapperOf(GameObject live)
        {
            GameObject other = (GameObject)FormatterServices.GetUninitializedObject(typeof(GameObject));
            typeof(Object).GetField("m_InstanceID", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(other, live.GetInstanceID());
            return other;
        }

        public static void DeadWrappersCompareLikeNull()
        {
            GameObject live = new GameObject("live");
            GameObject gone = NewDestroyed("gone");
            GameObject alsoGone = NewDestroyed("also gone");
            GameObject twin = SecondWrapperOf(live);
            object[][] cases =
            {
                new object[] { null, null, true, "null and null" },
                new object[] { gone, null, true, "destroyed and null" },
                new object[] { gone, alsoGone, true, "two destroyed objects" },
                new object[] { gone, live, false, "destroyed and live" },
                new object[] { live, null, false, "live and null" },
                new object[] { live, twin, true, "two wrappers of one object" },
            };
            foreach (object[] c in cases)
            {
                Expect.Equal(c[2], (Object)c[0] == (Object)c[1], (string)c[3] + " ==");
                Expect.Equal(!(bool)c[2], (Object)c[0] != (Object)c[1], (string)c[3] + " !=");
            }
            Expect.True(live.Equals(twin) && live.GetHashCode() == twin.GetHashCode(), "twins are equal and hash alike");
            Expect.True(gone.Equals("not an object") && !live.Equals("not an object"), "a non-object argument counts as null");
            Expect.True(live && !gone, "truth is liveness");
            Object.DestroyObject(live);
            EngineClock.Step(10);
        }

        public static void NamesAndTextsOfLiveAndDestroyedObjects()
        {
            GameObject live = new GameObject("snow");
            Expect.Equal("snow (CorvidEngine.GameObject)", live.ToString(), "live text");
            Expect.Equal("snow (CorvidEngine.Transform)", live.transform.ToString(), "a component takes its game object's name");
            live.name = "ice";
            Expect.Equal("ice", live.transform.name, "renamed");
            GameObject gone = NewDestroyed("gone");
            Expect.Equal("null", gone.ToString(), "destroyed text");
            Expect.Raises<NullReferenceException>(() => { string n = gone.name; }, "the name of a destroyed object");
            Object.DontDestroyOnLoad(null);
            Object.DontDestroyOnLoad(gone);
            Object.DestroyObject(live);
            EngineClock.Step(10);
        }

        public static void InstantiateRefusesNullAndPlacesTheClone()
        {
            ArgumentException refused = null;
            try
            {
                Object.Instantiate(null, Vector3.zero, Quaternion.identity);
            }
            catch (ArgumentException e)
            {
                refused = e;
            }
            Expect.True(refused != null, "a null source raises ArgumentException");
            Expect.Equal(43, refused.Message.Length, "the message length");

            GameObject source = new GameObject("rock");
            GameObject clone = (GameObject)Object.Instantiate(source, new Vector3(1, 2, 3), Quaternion.Euler(0, 90, 0));
            Expect.Equal("rock(Clone)", clone.name, "clone name");
            Expect.Equal(new Vector3(1, 2, 3), clone.transform.position, "clone position");
            Expect.True(clone != source, "a new object");
            GameObject gone = NewDestroyed("gone");
            Expect.Raises<NullReferenceException>(() => Object.Instantiate(gone, Vector3.zero, Quaternion.identity), "a destroyed source");
            Object.DestroyObject(source);
            Object.DestroyObject(clone);
            EngineClock.Step(10);
        }

        public static void FindObjectsOfTypeSeesLiveSceneObjects()
        {
            GameObject first = new GameObject("first");
            int before = Object.FindObjectsOfType(typeof(GameObject)).Length;
            GameObject second = new GameObject("second");
            Object[] found = Object.FindObjectsOfType(typeof(GameObject));
            Expect.Equal(before + 1, found.Length, "one more game object");
            Expect.True(Array.IndexOf(found, second) >= 0, "the new one is listed");
            Object.DestroyObject(first);
            Object.DestroyObject(second);
            EngineClock.Step(10);
            Expect.Equal(before - 1, Object.FindObjectsOfType(typeof(GameObject)).Length, "destroyed ones are not");
        }
    }
}
