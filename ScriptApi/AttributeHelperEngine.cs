using System;
using System.Collections.Generic;

namespace CorvidEngine
{
    // Class attributes the engine asks about when it adds script components.
    internal static class AttributeHelperEngine
    {
        public static Type[] GetRequiredComponents(Type klass)
        {
            List<Type> collected = null;
            for (Type current = klass; current != null && current != typeof(MonoBehaviour); current = current.BaseType)
            {
                object[] attributes = current.GetCustomAttributes(typeof(RequiresComponents), false);
                foreach (RequiresComponents required in attributes)
                {
                    // A direct script of MonoBehaviour with a single attribute passes its three fields as they are.
                    if (collected == null && attributes.Length == 1 && current.BaseType == typeof(MonoBehaviour))
                        return new Type[] { required.m_Type0, required.m_Type1, required.m_Type2 };
                    if (collected == null)
                        collected = new List<Type>();
                    if (required.m_Type0 != null)
                        collected.Add(required.m_Type0);
                    if (required.m_Type1 != null)
                        collected.Add(required.m_Type1);
                    if (required.m_Type2 != null)
                        collected.Add(required.m_Type2);
                }
            }
            return collected != null ? collected.ToArray() : null;
        }

        public static bool CheckIsEditorScript(Type klass)
        {
            for (Type current = klass; current != null && current != typeof(MonoBehaviour); current = current.BaseType)
            {
                if (current.GetCustomAttributes(typeof(RunsInEditor), false).Length != 0)
                    return true;
            }
            return false;
        }
    }
}
