using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    // A screen element placed in viewport units, drawn by the cameras' GUI layers.
    public class GUIElement : Behaviour
    {
        // Whether the screen point (pixels, y up) lies in the element; without a camera
        // the whole window stands in for the viewport.
        public bool HitTest(Vector3 screenPosition)
        {
            return INTERNAL_CALL_HitTest(this, ref screenPosition, null);
        }

        public bool HitTest(Vector3 screenPosition, Camera camera)
        {
            return INTERNAL_CALL_HitTest(this, ref screenPosition, camera);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool INTERNAL_CALL_HitTest(GUIElement self, ref Vector3 screenPosition, Camera camera);
    }
}
