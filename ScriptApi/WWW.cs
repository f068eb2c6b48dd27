using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // A download: yield it from a coroutine to resume once it is done.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WWW
    {
        internal IntPtr m_Ptr;

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        // Cancels the download if it is still running.
        public void Dispose()
        {
            DestroyWWW(true);
        }

        public extern string error
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // A new texture each time; the placeholder image until the download is done.
        public Texture2D texture
        {
            get { return GetTexture(false); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitWWW(string url, byte[] postData, string[] iHeaders);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void DestroyWWW(bool cancel);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Texture2D GetTexture(bool markNonReadable);
    }
}
