using System;
using CorvidApiTests;
using CorvidEngine;

namespace CorvidGameTests
{
    // A fresh service, a receiver on the root object of its fixed name, a listener, and
    // the plug-in gate open; undone on disposal.
    public sealed class PluginScene<TListener> : IDisposable where TListener : Component
    {
        public readonly TListener listener;
        private readonly GameObject m_Receiver;
        private readonly GameObject m_Holder = new GameObject("listener");

        public PluginScene(string receiverName, Type receiverType)
        {
            Service.Open();
            m_Receiver = new GameObject(receiverName);
            m_Receiver.AddComponent(receiverType);
            listener = (TListener)m_Holder.AddComponent(typeof(TListener));
            PluginGate.SetForTests(true);
        }

        public void Dispose()
        {
            PluginGate.UsePlatform();
            CorvidEngine.Object.DestroyObject(m_Receiver);
            CorvidEngine.Object.DestroyObject(m_Holder);
            EngineClock.Step(10);
            Service.Open();
        }
    }
}
