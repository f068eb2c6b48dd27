using System;
using System.Reflection;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class UtilityClassTests
    {
        private enum Rule { SetGameObjectToMaterial }

        private static NativeReference WithPointer(long pointer)
        {
            NativeReference reference = new NativeReference();
            typeof(NativeReference).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(reference, new IntPtr(pointer));
            return reference;
        }

        public static void NativeReferencesCompareByPointer()
        {
            NativeReference none = null;
            object[][] cases =
            {
                new object[] { WithPointer(0x1234), WithPointer(0x1234), true, "same non-zero pointer" },
                new object[] { WithPointer(0x1234), WithPointer(0x5678), false, "different pointers" },
                new object[] { WithPointer(0), none, true, "pointer zero equals null" },
                new object[] { none, WithPointer(0), true, "null equals pointer zero" },
                new object[] { WithPointer(0x1234), none, false, "a live record is not null" },
                new object[] { WithPointer(0), WithPointer(0), true, "two distinct dead records" },
                new object[] { none, none, true, "both null" },
            };
            foreach (object[] c in cases)
            {
                NativeReference x = (NativeReference)c[0], y = (NativeReference)c[1];
                bool expected = (bool)c[2];
                string what = (string)c[3];
                Expect.Equal(expected, x == y, what + ": ==");
                Expect.Equal(!expected, x != y, what + ": !=");
                if ((object)x != null)
                    Expect.Equal(expected, x.Equals(y), what + ": Equals");
            }
            Expect.True(!WithPointer(0x1234).Equals("text"), "another kind of object counts as null");
            Expect.Equal(0x1234, WithPointer(0x1234).GetHashCode(), "the pointer as hash");
            Expect.Equal(0x00005678, WithPointer(0x7FFF00005678L).GetHashCode(), "a 64-bit pointer is cut, not refused");
        }

        public static void AttributesKeepWhatTheyAreGiven()
        {
            RequiredComponent required = new RequiredComponent(typeof(Rigidbody));
            Expect.True(required.m_Type0 == typeof(Rigidbody) && required.m_Type1 == null && required.m_Type2 == null, "one type, two empty slots");
            Expect.Equal("SetGameObjectToMaterial", new InferenceRuleAttribute(Rule.SetGameObjectToMaterial).ToString(), "an enumeration value by its name");
            Expect.Equal("any text", new InferenceRuleAttribute("any text").ToString(), "a text as it is");
        }
    }
}
