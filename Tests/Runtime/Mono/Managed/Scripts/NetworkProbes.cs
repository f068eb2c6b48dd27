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

namespace CorvidTests
{
    // Remote calls of every argument kind, and ones that must not run.
    public class RPCProbe : MonoBehaviour
    {
        [RPC] void Hit(float amount, NetworkMessageInfo info) { StepLog.Note("Hit " + amount + " from " + info.sender.index + " at " + info.timestamp); }
        [RPC] void Kinds(bool flag, int number, NetworkPlayer player, Vector3 v, Quaternion q, NetworkViewID id)
        {
            StepLog.Note("Kinds " + flag + " " + number + " " + player.index + " " + v.x + " " + q.w + " " + id);
        }
        [RPC] void Wide(double value) { StepLog.Note("Wide"); }
        void Unmarked(int value) { StepLog.Note("Unmarked"); }
        [RPC] void Bytes(byte[] data) { StepLog.Note("Bytes " + (data == null ? "null" : data.Length.ToString())); }
        [RPC] void Text(string text, int after) { StepLog.Note("Text " + (text == null ? "null" : text) + " " + after); }
        [RPC] void Throws(int value) { throw new System.InvalidOperationException("thrown by the first script"); }
        [RPC] System.Collections.IEnumerator Later()
        {
            StepLog.Note("Later started");
            yield return null;
            StepLog.Note("Later resumed");
        }
    }

    // A second script with some of the same calls.
    public class RPCSecondProbe : MonoBehaviour
    {
        [RPC] void Throws(int value) { StepLog.Note("second Throws " + value); }
        [RPC] void Hit(float amount, NetworkMessageInfo info) { StepLog.Note("second Hit"); }
        [RPC] void Unmarked(int value) { StepLog.Note("second Unmarked"); }
    }

    // Packs its own state; keeps the stream to try it after the call.
    public class StateProbe : MonoBehaviour
    {
        public float value;
        public int count;
        static BitStream kept;

        void OnSerializeNetworkView(BitStream stream, NetworkMessageInfo info)
        {
            stream.Serialize(ref value, 0.5F);
            stream.Serialize(ref count);
            kept = stream;
            StepLog.Note((stream.isReading ? "read " : "write ") + value + " " + count + " view " + info.viewID);
        }

        public static void UseKeptStream()
        {
            try
            {
                int x = 0;
                kept.Serialize(ref x);
                StepLog.Note("kept stream reached a packer");
            }
            catch (System.NullReferenceException)
            {
                StepLog.Note("kept stream refused");
            }
        }
    }
}
