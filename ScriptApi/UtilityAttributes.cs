using System;

namespace CorvidEngine
{
    // One component a class needs; the other two slots stay empty.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class RequiredComponent : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public RequiredComponent(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }
    }

    // Names the rule by which a value is inferred; an enumeration value is kept by its name.
    public sealed class InferenceRuleAttribute : Attribute
    {
        private readonly string m_Rule;

        public InferenceRuleAttribute(Enum rule)
        {
            m_Rule = rule.ToString();
        }

        public InferenceRuleAttribute(string rule)
        {
            m_Rule = rule;
        }

        public override string ToString()
        {
            return m_Rule;
        }
    }
}
