using System;

namespace CorvidEngine
{
    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class SerializeField : Attribute {}

    [AttributeUsage(AttributeTargets.Class, Inherited = true, AllowMultiple = false)]
    public sealed class SerializePrivateVariables : Attribute {}

    [AttributeUsage(AttributeTargets.Field, Inherited = true, AllowMultiple = false)]
    public sealed class HideInInspector : Attribute {}

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute {}

    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute {}

    // Components a script needs on its game object; adding the script adds them first.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequiresComponents : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequiresComponents(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }

        public RequiresComponents(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }

        public RequiresComponents(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    // Marks a script class as an editor script.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class RunsInEditor : Attribute {}
}
