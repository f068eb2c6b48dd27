using CorvidEngine;

namespace CorvidTests
{
    // The network notifications with the value types the engine's ints become.
    public class NetworkProbe : MonoBehaviour
    {
        void OnPlayerConnected(NetworkPlayer player) { StepLog.Note("OnPlayerConnected " + player.index); }
        void OnFailedToConnect(NetworkConnectionError error) { StepLog.Note("OnFailedToConnect " + error + " " + (int)error); }
        void OnDisconnectedFromServer(NetworkDisconnection reason) { StepLog.Note("OnDisconnectedFromServer " + reason); }
        void OnConnectedToServer() { StepLog.Note("OnConnectedToServer"); }
    }
}
