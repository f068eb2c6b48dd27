using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public sealed class Camera : Behaviour
    {
        public extern float orthographicSize
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public extern float pixelWidth
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public extern float pixelHeight
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public Matrix4x4 worldToCameraMatrix
        {
            get
            {
                Matrix4x4 value;
                INTERNAL_get_worldToCameraMatrix(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_worldToCameraMatrix(out Matrix4x4 value);

        public Matrix4x4 projectionMatrix
        {
            get
            {
                Matrix4x4 value;
                INTERNAL_get_projectionMatrix(out value);
                return value;
            }
            set { INTERNAL_set_projectionMatrix(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_projectionMatrix(out Matrix4x4 value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_projectionMatrix(ref Matrix4x4 value);

        public Vector3 ScreenToWorldPoint(Vector3 position)
        {
            Vector3 value;
            INTERNAL_CALL_ScreenToWorldPoint(this, ref position, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ScreenToWorldPoint(Camera self, ref Vector3 position, out Vector3 value);

        public Ray ScreenPointToRay(Vector3 position)
        {
            Ray value;
            INTERNAL_CALL_ScreenPointToRay(this, ref position, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ScreenPointToRay(Camera self, ref Vector3 position, out Ray value);

        public static extern Camera main
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
