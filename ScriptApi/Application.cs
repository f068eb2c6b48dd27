using System;
using System.Collections;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Text;

namespace CorvidEngine
{
    public enum LogType
    {
        Error = 0,
        Assert = 1,
        Warning = 2,
        Log = 3,
        Exception = 4
    }

    public enum RuntimePlatform
    {
        OSXEditor = 0,
        OSXPlayer = 1,
        WindowsPlayer = 2,
        OSXWebPlayer = 3,
        OSXDashboardPlayer = 4,
        WindowsWebPlayer = 5,
        WindowsEditor = 7,
        IPhonePlayer = 8
    }

    public enum NetworkReachability
    {
        NotReachable = 0,
        ReachableViaCarrierDataNetwork = 1,
        ReachableViaLocalAreaNetwork = 2
    }

    public enum ThreadPriority
    {
        Low = 0,
        BelowNormal = 1,
        Normal = 2,
        High = 4
    }

    // The device's language as the engine numbers it.
    public enum SystemLanguage
    {
        Afrikaans = 0,
        Arabic = 1,
        Basque = 2,
        Belarusian = 3,
        Bulgarian = 4,
        Catalan = 5,
        Chinese = 6,
        Czech = 7,
        Danish = 8,
        Dutch = 9,
        English = 10,
        Estonian = 11,
        Faroese = 12,
        Finnish = 13,
        French = 14,
        German = 15,
        Greek = 16,
        Hebrew = 17,
        Hungarian = 18,
        Icelandic = 19,
        Indonesian = 20,
        Italian = 21,
        Japanese = 22,
        Korean = 23,
        Latvian = 24,
        Lithuanian = 25,
        Norwegian = 26,
        Polish = 27,
        Portuguese = 28,
        Romanian = 29,
        Russian = 30,
        SerboCroatian = 31,
        Slovak = 32,
        Slovenian = 33,
        Spanish = 34,
        Swedish = 35,
        Thai = 36,
        Turkish = 37,
        Ukrainian = 38,
        Vietnamese = 39,
        Unknown = 40
    }

    public enum UserAuthorization
    {
        WebCam = 1,
        Microphone = 2
    }

    public sealed class Application
    {
        public delegate void LogCallback(string condition, string stackTrace, LogType type);

        private static LogCallback s_LogCallback;

        // Texts of the host-page bridge.
        private const string kNullText = "null";
        private const string kSeparator = ", ";
        private const string kQuoteCharacter = "\"\\\"\"";
        private const string kListOpening = "new Array(";
        private const string kListClosing = ")";

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        public static extern int loadedLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string loadedLevelName { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static void LoadLevel(int index) { LoadLevelAsync(null, index, false, true); }
        public static void LoadLevel(string name) { LoadLevelAsync(name, -1, false, true); }
        public static AsyncOperation LoadLevelAsync(int index) { return LoadLevelAsync(null, index, false, false); }
        public static AsyncOperation LoadLevelAsync(string levelName) { return LoadLevelAsync(levelName, -1, false, false); }
        public static AsyncOperation LoadLevelAdditiveAsync(int index) { return LoadLevelAsync(null, index, true, false); }
        public static AsyncOperation LoadLevelAdditiveAsync(string levelName) { return LoadLevelAsync(levelName, -1, true, false); }
        public static void LoadLevelAdditive(int index) { LoadLevelAsync(null, index, true, true); }
        public static void LoadLevelAdditive(string name) { LoadLevelAsync(name, -1, true, true); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern AsyncOperation LoadLevelAsync(string monoLevelName, int index, bool additive, bool mustCompleteNextFrame);

        public static extern bool isLoadingLevel { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern int levelCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float GetStreamProgressForLevelByName(string levelName);

        public static float GetStreamProgressForLevel(string levelName) { return GetStreamProgressForLevelByName(levelName); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float GetStreamProgressForLevel(int levelIndex);

        public static extern int streamedBytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool CanStreamedLevelBeLoadedByName(string levelName);

        public static bool CanStreamedLevelBeLoaded(string levelName) { return CanStreamedLevelBeLoadedByName(levelName); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanStreamedLevelBeLoaded(int levelIndex);

        public static extern bool isPlaying { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isEditor { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern bool isWebPlayer { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static bool isNotEditor { get { return !isEditor; } }
        public static extern RuntimePlatform platform { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static void CaptureScreenshot(string filename) { CaptureScreenshot(filename, 0); }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot(string filename, int superSize);

        public static extern bool runInBackground
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DontDestroyOnLoad(Object mono);

        public static extern string dataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string streamingAssetsPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string persistentDataPath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string temporaryCachePath { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string srcValue { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string absoluteURL { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static string absoluteUrl { get { return absoluteURL; } }

        public static void ExternalCall(string functionName, params object[] args)
        {
            Internal_ExternalCall(BuildInvocationForArguments(functionName, args));
        }

        public static void ExternalEval(string script)
        {
            if (script.Length > 0 && script[script.Length - 1] != ';')
                script += ';';
            Internal_ExternalCall(script);
        }

        private static string BuildInvocationForArguments(string functionName, params object[] args)
        {
            StringBuilder builder = new StringBuilder();
            builder.Append(functionName);
            builder.Append('(');
            for (int i = 0; i < args.Length; ++i)
            {
                if (i != 0)
                    builder.Append(kSeparator);
                builder.Append(ObjectToJSString(args[i]));
            }
            builder.Append(')');
            builder.Append(';');
            return builder.ToString();
        }

        private static string ObjectToJSString(object o)
        {
            if (o == null)
                return kNullText;
            if (o is string)
            {
                string text = ((string)o).Replace("\\", "\\\\").Replace("\"", "\\\"").Replace("\n", "\\n");
                return "\"" + text + "\"";
            }
            if (o is int || o is short || o is uint || o is ushort || o is byte)
                return o.ToString();
            if (o is float)
                return ((float)o).ToString(NumberFormatInfo.InvariantInfo);
            if (o is double)
                return ((double)o).ToString(NumberFormatInfo.InvariantInfo);
            if (o is char)
            {
                char c = (char)o;
                return c == '"' ? kQuoteCharacter : "\"" + c + "\"";
            }
            if (o is IList)
            {
                StringBuilder builder = new StringBuilder();
                builder.Append(kListOpening);
                bool first = true;
                foreach (object element in (IList)o)
                {
                    if (!first)
                        builder.Append(kSeparator);
                    builder.Append(ObjectToJSString(element));
                    first = false;
                }
                builder.Append(kListClosing);
                return builder.ToString();
            }
            return ObjectToJSString(o.ToString());
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_ExternalCall(string script);

        public static extern string corvidVersion { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetBuildCorvidVersion();

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetNumericCorvidVersion(string version);

        public static extern bool webSecurityEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        public static extern string webSecurityHostUrl { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void OpenURL(string url);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void CommitSuicide(int mode);

        public static extern int targetFrameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern SystemLanguage systemLanguage { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static void RegisterLogCallback(LogCallback handler)
        {
            s_LogCallback = handler;
            SetLogCallbackDefined(handler != null, false);
        }

        public static void RegisterLogCallbackThreaded(LogCallback handler)
        {
            s_LogCallback = handler;
            SetLogCallbackDefined(handler != null, true);
        }

        // The engine calls this by name with each log entry.
        private static void CallLogCallback(string logString, string stackTrace, LogType type)
        {
            LogCallback handler = s_LogCallback;
            if (handler != null)
                handler(logString, stackTrace, type);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void SetLogCallbackDefined(bool defined, bool threaded);

        public static extern ThreadPriority backgroundLoadingPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        public static extern NetworkReachability internetReachability { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern AsyncOperation RequestUserAuthorization(UserAuthorization mode);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HasUserAuthorization(UserAuthorization mode);

        public static void ReplyToUserAuthorizationRequest(bool reply)
        {
            ReplyToUserAuthorizationRequest(reply, false);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void ReplyToUserAuthorizationRequest(bool reply, bool remember);

        internal static UserAuthorization userAuthorizationRequestMode
        {
            get { return (UserAuthorization)GetUserAuthorizationRequestMode_Internal(); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int GetUserAuthorizationRequestMode_Internal();
    }

    // Scripts' console output goes to the engine's console as it is.
    public sealed class CorvidLogWriter : System.IO.TextWriter
    {
        public override Encoding Encoding { get { return Encoding.UTF8; } }

        public override void Write(char value)
        {
            WriteStringToCorvidLog(value.ToString());
        }

        public override void Write(string s)
        {
            WriteStringToCorvidLog(s);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WriteStringToCorvidLog(string s);
    }

    // The engine installs its writer as the scripts' console output at start-up.
    internal static class LogWriterSetup
    {
        public static void Init()
        {
            Console.SetOut(new CorvidLogWriter());
        }
    }
}
