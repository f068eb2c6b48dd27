using System;

namespace CorvidEngine
{
    // Raised by the engine into the calling script when a script passes arguments the
    // engine refuses (the message names what was wrong).
    [Serializable]
    public class CorvidException : Exception
    {
        public CorvidException() : base("A Corvid engine exception has occurred.") {}
        public CorvidException(string message) : base(message) {}
        public CorvidException(string message, Exception innerException) : base(message, innerException) {}
    }
}
