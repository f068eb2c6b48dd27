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
