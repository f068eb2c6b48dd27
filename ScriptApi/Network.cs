using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // A connected player's number; the engine hands it over as one int.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkPlayer
    {
        private int m_Index;

        public NetworkPlayer(int index) { m_Index = index; }

        public int index { get { return m_Index; } }

        public static bool operator ==(NetworkPlayer a, NetworkPlayer b) { return a.m_Index == b.m_Index; }
        public static bool operator !=(NetworkPlayer a, NetworkPlayer b) { return a.m_Index != b.m_Index; }
        public override bool Equals(object other) { return other is NetworkPlayer && ((NetworkPlayer)other).m_Index == m_Index; }
        public override int GetHashCode() { return m_Index.GetHashCode(); }
        public override string ToString() { return m_Index.ToString(); }
    }

    // Marks a method that remote peers may call through its game object's network view.
    [AttributeUsage(AttributeTargets.Method, AllowMultiple = false)]
    public sealed class RPC : Attribute {}

    // Names one network view on every peer; the engine hands it over as three UInt32.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkViewID
    {
        private uint m_LevelPrefix;
        private uint m_ID;
        private uint m_Type;

        public static bool operator ==(NetworkViewID a, NetworkViewID b) { return a.m_LevelPrefix == b.m_LevelPrefix && a.m_ID == b.m_ID && a.m_Type == b.m_Type; }
        public static bool operator !=(NetworkViewID a, NetworkViewID b) { return !(a == b); }
        public override bool Equals(object other) { return other is NetworkViewID && (NetworkViewID)other == this; }
        public override int GetHashCode() { return (int)(m_ID ^ (m_LevelPrefix << 16) ^ (m_Type << 31)); }
        public override string ToString()
        {
            return m_Type == 1 ? "SceneID: " + m_ID + " Level Prefix: " + m_LevelPrefix : "AllocatedID: " + m_ID;
        }
    }

    // What a script is told about arriving state or a call.
    [StructLayout(LayoutKind.Sequential)]
    public struct NetworkMessageInfo
    {
        private double m_TimeStamp;
        private NetworkPlayer m_Sender;
        private NetworkViewID m_ViewID;

        public double timestamp { get { return m_TimeStamp; } }
        public NetworkPlayer sender { get { return m_Sender; } }
        public NetworkViewID viewID { get { return m_ViewID; } }
    }

    // The state stream handed to OnSerializeNetworkView: each Serialize call writes
    // the value when sending and replaces it when receiving. It reaches the engine
    // only while the call runs; a kept stream raises NullReferenceException.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class BitStream
    {
        internal IntPtr m_Ptr;

        public extern bool isReading
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
        public bool isWriting { get { return !isReading; } }

        public void Serialize(ref bool value) { SerializeBool(ref value); }
        public void Serialize(ref int value) { SerializeInt(ref value); }
        public void Serialize(ref float value) { SerializeFloat(ref value, 0.00001F); }
        public void Serialize(ref float value, float maxDelta) { SerializeFloat(ref value, maxDelta); }
        public void Serialize(ref Vector3 value) { SerializeVector3(ref value, 0.00001F); }
        public void Serialize(ref Vector3 value, float maxDelta) { SerializeVector3(ref value, maxDelta); }
        public void Serialize(ref Quaternion value) { SerializeQuaternion(ref value, 0.00001F); }
        public void Serialize(ref Quaternion value, float maxDelta) { SerializeQuaternion(ref value, maxDelta); }
        public void Serialize(ref NetworkPlayer value)
        {
            int index = value.index;
            SerializeInt(ref index);
            value = new NetworkPlayer(index);
        }
        public void Serialize(ref NetworkViewID value) { SerializeViewID(ref value); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SerializeBool(ref bool value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SerializeInt(ref int value);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SerializeFloat(ref float value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SerializeVector3(ref Vector3 value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SerializeQuaternion(ref Quaternion value, float maxDelta);
        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void SerializeViewID(ref NetworkViewID value);
    }

    // Why a connection ended: the kit's event codes.
    public enum NetworkDisconnection
    {
        ClosedByRemote = 19,
        TimedOut = 20
    }

    // Why a connection attempt failed: the kit's event codes, or the engine's own below 0.
    public enum NetworkConnectionError
    {
        None = 0,
        QueryConnectFailed = -3,
        QueryPeerStartFailed = -2,
        NoAnswerFromTarget = -5,
        AttemptFailed = 15,
        AlreadyConnected = 16,
        ServerFull = 18,
        KeyMismatch = 21,
        Banned = 22,
        PasswordRefused = 23,
        TargetNotAtFacilitator = 69,
        TargetLost = 71,
        PunchThroughFailed = 73
    }

    // What the master server interface reports.
    public enum MasterServerEvent
    {
        EmptyGameType = 0,
        EmptyGameName = 1,
        HostNotRunning = 2,
        IdentifierReceived = 3,
        HostListReceived = 4
    }
}
