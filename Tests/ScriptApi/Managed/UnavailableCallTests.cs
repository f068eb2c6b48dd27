using System;
using System.Runtime.CompilerServices;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class UnavailableCallProbe
    {
        // Binds this module's internal calls that nothing registered to the engine's stub.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void BindTestModule();
    }

    // Internal calls no native code binds.
    public class UnboundMembers
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern int Count(int step);

        public static extern float speed
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern string label
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }

    public static class UnavailableCallTests
    {
        private const string kNotAvailable = " is not available in this build";

        public static void AnEngineCallStillWaitingRaisesMissingMethodWithItsName()
        {
            Expect.Raises<MissingMethodException>(() => GC.KeepAlive(Physics.gravity), "CorvidEngine.Physics::INTERNAL_get_gravity" + kNotAvailable, "Physics.gravity");
        }

        public static void UnboundMembersOfAModuleRaiseMissingMethodWithTheirNames()
        {
            UnavailableCallProbe.BindTestModule();
            UnboundMembers members = new UnboundMembers();
            Expect.Raises<MissingMethodException>(() => members.Count(2), "CorvidApiTests.UnboundMembers::Count" + kNotAvailable, "instance method");
            Expect.Raises<MissingMethodException>(() => GC.KeepAlive(UnboundMembers.speed), "CorvidApiTests.UnboundMembers::get_speed" + kNotAvailable, "static property");
            Expect.Raises<MissingMethodException>(() => members.label = "x", "CorvidApiTests.UnboundMembers::set_label" + kNotAvailable, "instance property");
        }
    }
}
