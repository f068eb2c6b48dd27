using System;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    public class MessageProbe : MonoBehaviour
    {
        public int calls;
        public object received;

        public void Ping(object value)
        {
            ++calls;
            received = value;
        }
    }

    public class OtherProbe : MonoBehaviour {}

    [RequiresComponents(typeof(OtherProbe))]
    public class DirectRequirer : MonoBehaviour {}

    public class Middle : MonoBehaviour {}

    [RequiresComponents(typeof(OtherProbe))]
    public class DeepRequirer : Middle {}

    public static class GameObjectApiTests
    {
        private static void Destroy(params GameObject[] gameObjects)
        {
            foreach (GameObject g in gameObjects)
                Object.DestroyObject(g);
            EngineClock.Step(10);
        }

        public static void ConstructionNamesAndAddsComponentsInOrder()
        {
            GameObject unnamed = new GameObject();
            Expect.Equal("New Game Object", unnamed.name, "default name");
            Expect.True(unnamed.transform != null && unnamed.active, "an active game object with a transform");
            GameObject named = new GameObject("probe", typeof(MessageProbe), typeof(OtherProbe));
            Component[] scripts = named.GetComponents(typeof(MonoBehaviour));
            Expect.Equal(2, scripts.Length, "both types added");
            Expect.True(scripts[0] is MessageProbe && scripts[1] is OtherProbe, "in list order");
            Expect.True(named.GetComponent<OtherProbe>() == scripts[1], "generic GetComponent");
            Expect.True(named.GetComponent("MessageProbe") == scripts[0], "GetComponent by script name");
            Expect.True(named.GetComponent("Transform") == named.transform, "GetComponent by engine class name");
            Expect.True(scripts[0].gameObject == named && scripts[0].transform == named.transform, "component shortcuts");
            Expect.Equal(null, named.AddComponent("NoSuchClass"), "an unknown class name adds nothing");
            Destroy(unnamed, named);
        }

        public static void FindSkipsInactiveObjects()
        {
            GameObject root = new GameObject("FindRoot");
            GameObject child = new GameObject("FindChild");
            child.transform.parent = root.transform;
            Expect.True(GameObject.Find("FindChild") == child, "an active object by name");
            Expect.True(GameObject.Find("/FindRoot/FindChild") == child, "by absolute path");
            Expect.Equal(null, GameObject.Find(""), "an empty name");
            root.active = false;
            Expect.Equal(null, GameObject.Find("/FindRoot/FindChild"), "a path under an inactive root");
            Expect.Equal(null, GameObject.Find("FindRoot"), "an inactive object");
            Destroy(root);
        }

        public static void TagsAndLayers()
        {
            GameObject g = new GameObject("tagged");
            Expect.Equal("Untagged", g.tag, "tag index 0");
            Expect.Equal(null, GameObject.FindGameObjectWithTag("Untagged"), "untagged objects are not searched");
            Expect.Equal(0, GameObject.FindGameObjectsWithTag("Untagged").Length, "nor listed");
            g.tag = "Player";
            Expect.True(g.CompareTag("Player") && !g.CompareTag("Untagged"), "CompareTag");
            Expect.True(GameObject.FindWithTag("Player") == g, "FindWithTag");
            GameObject[] first = GameObject.FindGameObjectsWithTag("Player");
            GameObject[] second = GameObject.FindGameObjectsWithTag("Player");
            Expect.True(first.Length == 1 && first[0] == g && first != second, "independent arrays");
            foreach (Action call in new Action[] { () => g.tag = "Nope", () => g.CompareTag("Nope"), () => GameObject.FindGameObjectWithTag("Nope"), () => GameObject.FindGameObjectsWithTag("Nope") })
                Expect.Raises<CorvidException>(call, "Tag: Nope is not defined!", "an undefined tag");

            g.layer = 5;
            foreach (int refused in new int[] { 32, -1 })
            {
                g.layer = refused;
                Expect.Equal(5, g.layer, "layer " + refused + " is refused");
            }
            g.isStatic = true;
            Expect.Equal(false, g.isStatic, "never static in the player");
            Destroy(g);
        }

        public static void MessagesReachOnlyActiveObjects()
        {
            GameObject root = new GameObject("root", typeof(MessageProbe));
            GameObject child = new GameObject("child", typeof(MessageProbe));
            child.transform.parent = root.transform;
            MessageProbe atRoot = root.GetComponent<MessageProbe>();
            MessageProbe atChild = child.GetComponent<MessageProbe>();

            root.SendMessage("Ping", "hello");
            Expect.True(atRoot.calls == 1 && (string)atRoot.received == "hello" && atChild.calls == 0, "SendMessage");
            root.BroadcastMessage("Ping", "all");
            Expect.True(atRoot.calls == 2 && (string)atChild.received == "all" && atChild.calls == 1, "BroadcastMessage");
            child.SendMessageUpwards("Ping", (object)7);
            Expect.True(atRoot.calls == 3 && (int)atRoot.received == 7 && atChild.calls == 2, "SendMessageUpwards");
            child.active = false;
            child.SendMessage("Ping", (object)1);
            Expect.Equal(2, atChild.calls, "an inactive object hears nothing");
            Destroy(root);
        }

        public static void ComponentSearchesAndInactiveObjects()
        {
            GameObject root = new GameObject("root");
            GameObject child = new GameObject("child", typeof(MessageProbe));
            child.transform.parent = root.transform;
            root.active = false;
            Expect.True(root.GetComponentInChildren(typeof(MessageProbe)) == child.GetComponent<MessageProbe>(), "an inactive object's active child is searched");
            Expect.True(root.transform.GetComponentInChildren(typeof(Transform)) == child.transform, "the inactive object itself is skipped");

            child.active = false;
            Expect.Equal(1, child.GetComponents(typeof(MessageProbe)).Length, "GetComponents includes inactive objects");
            Expect.Equal(0, root.GetComponentsInChildren(typeof(MessageProbe)).Length, "GetComponentsInChildren leaves them out");
            MessageProbe[] typed = root.GetComponentsInChildren<MessageProbe>(true);
            Expect.True(typed.Length == 1 && typed[0] == child.GetComponent<MessageProbe>(), "unless asked, with a typed array");
            Destroy(root);
        }

        public static void RequiredComponentsOfDirectAndDeeperScripts()
        {
            Expect.Equal(3, AttributeHelper.RequiredComponents(typeof(DirectRequirer)).Length, "a direct script passes all three fields");
            Expect.Equal(1, AttributeHelper.RequiredComponents(typeof(DeepRequirer)).Length, "a deeper one only the types given");
        }
    }
}
