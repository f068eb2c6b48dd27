using System;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // Stands for a native record that is not an engine object. Equality is by the
    // record's address; one whose record is gone (address zero) equals null.
    [StructLayout(LayoutKind.Sequential)]
    public class NativeReference
    {
        internal IntPtr m_Ptr;

        public NativeReference() {}

        public static bool operator ==(NativeReference x, NativeReference y)
        {
            object xo = x;
            object yo = y;
            if (xo == null && yo == null)
                return true;
            IntPtr xPtr = xo != null ? x.m_Ptr : IntPtr.Zero;
            if (yo != null)
                return y.m_Ptr == xPtr;
            return xPtr == IntPtr.Zero;
        }

        public static bool operator !=(NativeReference x, NativeReference y)
        {
            return !(x == y);
        }

        public override bool Equals(object other)
        {
            return (other as NativeReference) == this;
        }

        // Cut to 32 bits on 64-bit hosts.
        public override int GetHashCode()
        {
            return (int)m_Ptr.ToInt64();
        }
    }
}
