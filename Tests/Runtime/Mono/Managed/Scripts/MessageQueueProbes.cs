using System;
using System.Runtime.CompilerServices;
using CorvidEngine;

namespace CorvidTests
{
    // Receives queued native messages and records what arrived.
    public class MessageReceiver : MonoBehaviour
    {
        public static string Received = "";

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void QueueMessage(string objectName, string methodName, string message);

        // Starts a thread that queues a message while this delivery runs; true when it is still waiting after a while.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool AppendFromThreadWaits();

        public void Hear(string message)
        {
            Received += "Hear(" + message + ");";
        }

        public void Ping()
        {
            Received += "Ping;";
        }

        public void Relay(string target)
        {
            Received += "Relay;";
            QueueMessage(target, "Hear", "relayed");
        }

        public void Block(string message)
        {
            Received += "Block:" + (AppendFromThreadWaits() ? "waited" : "ran") + ";";
        }

        public void Describe(object value)
        {
            Received += Text(value) + ";";
        }

        static string Text(object value)
        {
            if (value == null)
                return "null";
            object[] items = value as object[];
            if (items != null)
            {
                string text = "[";
                for (int i = 0; i < items.Length; ++i)
                    text += (i > 0 ? "," : "") + Text(items[i]);
                return text + "]";
            }
            // Floats print as hundredths: this runtime formats no floating-point text without its native library.
            if (value is float)
                return "Single:" + (int)((float)value * 100) + "/100";
            return value.GetType().Name + ":" + value;
        }

        public static string TakeReceived()
        {
            string text = Received;
            Received = "";
            return text;
        }
    }
}
