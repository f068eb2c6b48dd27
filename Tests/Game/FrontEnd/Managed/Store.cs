using System;
using System.IO;
using System.Runtime.CompilerServices;

namespace CorvidGameTests
{
    // A preferences store of the test's own, in a file of its own: empty when made,
    // reopened from disk as a restart would, and deleted with what was set beside it.
    public sealed class Store : IDisposable
    {
        public readonly string path;

        public Store()
        {
            path = Path.Combine(Path.GetTempPath(), "corvid-game-prefs-" + Guid.NewGuid().ToString("N"));
            Open(path);
        }

        public void Reopen()
        {
            Open(path);
        }

        public byte[] Bytes()
        {
            return File.Exists(path) ? File.ReadAllBytes(path) : new byte[0];
        }

        public void Dispose()
        {
            foreach (string file in Directory.GetFiles(Path.GetDirectoryName(path), Path.GetFileName(path) + "*"))
                File.Delete(file);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Open(string path);
    }
}
