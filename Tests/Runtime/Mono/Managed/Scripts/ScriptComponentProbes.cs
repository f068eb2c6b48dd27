using System;
using System.Collections;
using CorvidEngine;

namespace CorvidTests
{
    // Classes whose methods the method cache takes or refuses.
    public class UpdateWithParameter : MonoBehaviour { void Update(int step) {} }
    public class CoroutineStart : MonoBehaviour { IEnumerator Start() { yield break; } }
    public class PlainStart : MonoBehaviour { void Start() {} }
    public class CoroutineAwake : MonoBehaviour { IEnumerator Awake() { yield break; } }
    public class FloatAudioFilter : MonoBehaviour { void OnAudioFilterRead(float[] data, int channels) {} }
    public class DoubleAudioFilter : MonoBehaviour { void OnAudioFilterRead(double[] data, int channels) {} }
    public class ShortAudioFilter : MonoBehaviour { void OnAudioFilterRead(float[] data) {} }
    public class CollisionReceiver : MonoBehaviour { void OnCollisionEnter(Collision collision) {} }
    public class IntCollisionReceiver : MonoBehaviour { void OnCollisionEnter(int collision) {} }
    public class PauseReceiver : MonoBehaviour { void OnApplicationPause(bool paused) {} }
    public class IntPauseReceiver : MonoBehaviour { void OnApplicationPause(int paused) {} }
    public class TwoParameterPause : MonoBehaviour { void OnApplicationPause(bool paused, int extra) {} }
    public class QuitWithParameter : MonoBehaviour { void OnApplicationQuit(int code) {} }
    public class NotAScript {}

    public static class AttributeProbes
    {
        // The length of the required-components answer and the names of its entries, "null" for empty ones.
        public static string RequiredOf(string className)
        {
            Type[] types = (Type[])typeof(MonoBehaviour).Assembly.GetType("CorvidEngine.AttributeHelperEngine")
                .GetMethod("GetRequiredComponents").Invoke(null, new object[] { Type.GetType("CorvidTests." + className) });
            if (types == null)
                return "none";
            string text = types.Length.ToString();
            foreach (Type type in types)
                text += " " + (type == null ? "null" : type.Name);
            return text;
        }

        public static bool IsEditorScript(string className)
        {
            return (bool)typeof(MonoBehaviour).Assembly.GetType("CorvidEngine.AttributeHelperEngine")
                .GetMethod("CheckIsEditorScript").Invoke(null, new object[] { Type.GetType("CorvidTests." + className) });
        }
    }
    public abstract class AbstractScript : MonoBehaviour {}

    // Records its lifecycle calls, in order, into one shared log.
    public class LifecycleProbe : MonoBehaviour
    {
        public static string log = "";
        public static bool destroySelfInOnDestroy;
        public static bool destroySelfInUpdate;
        private static CorvidEngine.Object destroyInNextUpdate;

        public static void DestroyInNextUpdate(CorvidEngine.Object target)
        {
            destroyInNextUpdate = target;
        }

        public static string TakeLog()
        {
            string taken = log;
            log = "";
            return taken;
        }

        protected void Note(string call)
        {
            log += (log.Length == 0 ? "" : " ") + GetType().Name + "." + call;
        }

        void Awake() { Note("Awake"); }
        void OnEnable() { Note("OnEnable"); }
        void Start() { Note("Start"); }
        void Update()
        {
            Note("Update");
            if (destroyInNextUpdate != null)
            {
                CorvidEngine.Object target = destroyInNextUpdate;
                destroyInNextUpdate = null;
                ObjectOperationProbes.DestroyImmediate(target);
            }
            if (destroySelfInUpdate)
                ObjectOperationProbes.DestroyImmediate(this);
        }
        void OnDisable() { Note("OnDisable"); }
        void OnDestroy()
        {
            Note("OnDestroy");
            if (destroySelfInOnDestroy)
                ObjectOperationProbes.DestroyImmediate(this);
        }
    }

    // Awake and Start only: it gets no update pass.
    public class StartOnlyProbe : MonoBehaviour
    {
        void Awake() { LifecycleProbe.log += (LifecycleProbe.log.Length == 0 ? "" : " ") + "StartOnlyProbe.Awake"; }
        void Start() { LifecycleProbe.log += (LifecycleProbe.log.Length == 0 ? "" : " ") + "StartOnlyProbe.Start"; }
    }

    public class EarlyProbe : LifecycleProbe {}
    public class LateProbe : LifecycleProbe {}

    public class UpdateThrower : MonoBehaviour
    {
        void Update()
        {
            throw new InvalidOperationException("update failed");
        }
    }

    [RequiresComponents(typeof(Transform))]
    public class DirectRequirement : MonoBehaviour {}

    [RequiresComponents(typeof(LifecycleProbe), typeof(Transform))]
    public class NeedsLifecycle : MonoBehaviour {}

    [RequiresComponents(typeof(Transform))]
    public class IndirectRequirement : PlainStart {}

    [RunsInEditor]
    public class EditorOnlyBase : MonoBehaviour {}
    public class EditorOnlyDerived : EditorOnlyBase {}
}
