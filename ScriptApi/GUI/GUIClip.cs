using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    // The engine's stack of nested GUI clip rectangles. Calls that change the top rewrite
    // the given event's mouse position and delta into the new top's coordinates.
    public static class GUIClip
    {
        public static void Push(Rect screenRect)
        {
            Push(screenRect, Vector2.zero);
        }

        public static void Push(Rect screenRect, Vector2 scrollOffset)
        {
            Event evt = Event.activeEvent;
            Push(evt, evt.m_Type, screenRect, scrollOffset, Vector2.zero, false);
        }

        public static void Push(Event evt, int type, Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
        {
            INTERNAL_CALL_Push(evt, type, ref screenRect, ref scrollOffset, ref renderOffset, resetOffset);
        }

        public static Vector2 Unclip(Vector2 point)
        {
            INTERNAL_CALL_Unclip_Vector2_icall(ref point);
            return point;
        }

        public static Rect Unclip(Rect rect)
        {
            INTERNAL_CALL_Unclip_Rect_icall(ref rect);
            return rect;
        }

        public static Vector2 Clip(Vector2 point)
        {
            INTERNAL_CALL_Clip_Vector2_icall(ref point);
            return point;
        }

        public static void SetMatrix(Event evt, int type, Matrix4x4 matrix)
        {
            INTERNAL_CALL_SetMatrix(evt, type, ref matrix);
        }

        public static Matrix4x4 GetMatrix()
        {
            Matrix4x4 matrix;
            GetMatrix(out matrix);
            return matrix;
        }

        public static Rect GetVisibleRect()
        {
            Rect rect;
            get_visibleRect(out rect);
            return rect;
        }

        public static Vector2 GetAbsoluteMousePosition()
        {
            Vector2 position = Vector2.zero;
            INTERNAL_GetAbsoluteMousePosition(out position);
            return position;
        }

        // Whether the pointer lies inside the top clip.
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Begin(Event evt, int type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void End(int type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndThroughException();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Pop(Event evt, int type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Push(Event evt, int type, ref Rect screenRect, ref Vector2 scrollOffset, ref Vector2 renderOffset, bool resetOffset);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Unclip_Vector2_icall(ref Vector2 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Unclip_Rect_icall(ref Rect rect);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Clip_Vector2_icall(ref Vector2 point);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetMatrix(Event evt, int type, ref Matrix4x4 matrix);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void GetMatrix(out Matrix4x4 matrix);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void get_visibleRect(out Rect rect);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_GetAbsoluteMousePosition(out Vector2 position);
    }
}
