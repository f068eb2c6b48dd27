using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public class Material : Object
    {
        private const string kMainColor = "_Color";
        private const string kMainTexture = "_MainTex";

        public Color color
        {
            get { return GetColor(kMainColor); }
            set { SetColor(kMainColor, value); }
        }

        public Texture mainTexture
        {
            set { SetTexture(kMainTexture, value); }
        }

        public void SetColor(string propertyName, Color color)
        {
            INTERNAL_CALL_SetColor(this, propertyName, ref color);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetColor(Material self, string propertyName, ref Color color);

        public Color GetColor(string propertyName)
        {
            Color value;
            GetColor(propertyName, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void GetColor(string propertyName, out Color value);

        // A null texture clears the property.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetTexture(string propertyName, Texture texture);
    }
}
