using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    public class YieldInstruction {}

    [StructLayout(LayoutKind.Sequential)]
    public sealed class WaitForSeconds : YieldInstruction
    {
        // Read by the coroutine stepper as the first field.
        internal float m_Seconds;

        public WaitForSeconds(float seconds)
        {
            m_Seconds = seconds;
        }
    }

    public sealed class WaitForFixedUpdate : YieldInstruction {}
    public sealed class WaitForEndOfFrame : YieldInstruction {}

    // Native-record holders: the record's address is the first field.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class Coroutine : YieldInstruction
    {
        internal IntPtr m_Ptr;

        private Coroutine() {}

        ~Coroutine()
        {
            ReleaseCoroutine();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void ReleaseCoroutine();
    }

    [StructLayout(LayoutKind.Sequential)]
    public class AsyncOperation : YieldInstruction
    {
        internal IntPtr m_Ptr;

        ~AsyncOperation()
        {
            InternalDestroy();
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InternalDestroy();
    }

    public sealed class AssetBundleRequest : AsyncOperation {}
    public sealed class AssetBundleCreateRequest : AsyncOperation {}
}
