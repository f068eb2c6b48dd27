using System;
using System.Reflection;
using CorvidEngine;
using Object = CorvidEngine.Object;

namespace CorvidApiTests
{
    // The engine's own entry points into the managed module are internal: reached by name, as the engine does.
    public static class AttributeHelper
    {
        public static Type[] RequiredComponents(Type klass)
        {
            return (Type[])EngineHooks.CallStatic("CorvidEngine.AttributeHelperEngine", "GetRequiredComponents", klass);
        }
    }

    public static class EngineHooks
    {
        public static object CallStatic(string className, string methodName, params object[] arguments)
        {
            MethodInfo method = typeof(Object).Assembly.GetType(className).GetMethod(methodName, BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static);
            try
            {
                return method.Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }
    }

    public class InvokeTarget
    {
        public string last;
        public void Touch() { last = "none"; }
        public void Touch(string value) { last = value; }
        public static string Twice(string value) { return value + value; }
    }

    public static class EngineHooksTests
    {
        public static void InvokeMemberWithAndWithoutAnArgument()
        {
            InvokeTarget target = new InvokeTarget();
            EngineHooks.CallStatic("CorvidEngine.SetupCoroutine", "InvokeMember", target, "Touch", null);
            Expect.Equal("none", target.last, "without an argument");
            EngineHooks.CallStatic("CorvidEngine.SetupCoroutine", "InvokeMember", target, "Touch", "snow");
            Expect.Equal("snow", target.last, "with one");
            Expect.Equal("icyicy", EngineHooks.CallStatic("CorvidEngine.SetupCoroutine", "InvokeStatic", typeof(InvokeTarget), "Twice", "icy"), "static");
        }
    }
}
