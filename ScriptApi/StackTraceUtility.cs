using System;
using System.Diagnostics;
using System.Reflection;
using System.Text;

namespace CorvidEngine
{
    // Turns exceptions and call stacks into the text the engine logs. The engine reads a
    // frame's source position from the first "(at <file>:<line>)" it finds.
    public static class StackTraceUtility
    {
        private const string kLineEnd = "\n";
        private const string kMessageSeparator = ": ";
        private const string kRethrowPrefix = "Rethrow as ";
        private const string kNamespaceSeparator = ".";
        private const string kMemberSeparator = ":";
        private const string kArgumentsOpen = "(";
        private const string kArgumentSeparator = ", ";
        private const string kClose = ")";
        private const string kPositionMarker = " (at ";
        private const string kLogClassName = "Debug";
        private const string kLogClassNamespace = "CorvidEngine";

        private static readonly string[] kSystemFramePrefixes =
        {
            "System.", "Mono.", "Microsoft.", "at System.", "at Mono.", "at Microsoft."
        };

        // Texts of the runtime's own stack traces that post-processing strips or rewrites.
        private const string kSkippedLinePrefix = "--- End of ";
        private const string kStopLinePrefix = "at (wrapper runtime-invoke)";
        private const string kSystemFramePositionCut = " [0x";
        private static readonly string[] kSkippedLineMarkers =
        {
            "(wrapper managed-to-native)", "(wrapper delegate-invoke)", "(wrapper remoting-invoke-with-check)"
        };
        private const string kBracketedLinePrefix = "[";
        private const string kBracketedLineSuffix = "]";
        private const string kFramePrefix = "at ";
        private const string kOffsetMarker = "[0x";
        private const string kInlineMarker = "(wrapper dynamic-method) ";
        private const string kFileMarker = "  in ";

        private static string projectFolder = "";

        internal static void SetProjectFolder(string folder)
        {
            projectFolder = folder;
        }

        public static string ExtractStackTrace()
        {
            return FormatStackTrace(new StackTrace(1, true));
        }

        public static string ExceptionToText(Exception exception)
        {
            string message;
            string stackText;
            ExtractStringFromExceptionInternal(exception, out message, out stackText);
            return (message ?? "") + kLineEnd + (stackText ?? "");
        }

        internal static void ExtractStringFromExceptionInternal(object exceptionObject, out string message, out string stackTrace)
        {
            if (exceptionObject == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with null exception");
            Exception exception = exceptionObject as Exception;
            if (exception == null)
                throw new ArgumentException("ExtractStringFromExceptionInternal called with an object that is not an exception");

            StringBuilder builder = new StringBuilder(exception.StackTrace == null ? 512 : exception.StackTrace.Length * 2);
            message = "";
            string stack = "";
            for (Exception current = exception; current != null; current = current.InnerException)
            {
                string currentStack = BehaviourPassDispatcher.WithoutDispatcherFrames(current.StackTrace) ?? "";
                stack = stack.Length == 0 ? currentStack : currentStack + kLineEnd + stack;

                string name = current.GetType().Name;
                string currentMessage = current.Message ?? "";
                if (currentMessage.Trim().Length != 0)
                    name = name + kMessageSeparator + currentMessage;
                message = name;

                if (current.InnerException != null)
                    stack = kRethrowPrefix + name + kLineEnd + stack;
            }
            builder.Append(stack + kLineEnd);
            builder.Append(FormatStackTrace(new StackTrace(1, true)));
            stackTrace = builder.ToString();
        }

        internal static string PostprocessStacktrace(string oldString, bool stripEngineInternalInformation)
        {
            if (oldString == null)
                return "";
            string[] lines = oldString.Split('\n');
            StringBuilder builder = new StringBuilder(oldString.Length);
            for (int i = 0; i < lines.Length; i++)
                lines[i] = lines[i].Trim();

            for (int i = 0; i < lines.Length; i++)
            {
                string line = lines[i];
                if (line.Length == 0 || line[0] == '\n')
                    continue;
                if (line.StartsWith(kSkippedLinePrefix, StringComparison.Ordinal))
                    continue;
                if (stripEngineInternalInformation && line.StartsWith(kStopLinePrefix, StringComparison.Ordinal))
                    break;
                if (stripEngineInternalInformation && i < lines.Length - 1 && IsSystemFrameText(line))
                {
                    if (IsSystemFrameText(lines[i + 1]))
                        continue;
                    int cut = line.IndexOf(kSystemFramePositionCut, StringComparison.Ordinal);
                    if (cut != -1)
                        line = line.Substring(0, cut);
                }
                if (ContainsAny(line, kSkippedLineMarkers))
                    continue;
                if (stripEngineInternalInformation && line.StartsWith(kBracketedLinePrefix, StringComparison.Ordinal)
                    && line.EndsWith(kBracketedLineSuffix, StringComparison.Ordinal))
                    continue;
                if (line.StartsWith(kFramePrefix, StringComparison.Ordinal))
                    line = line.Substring(kFramePrefix.Length);

                int offset = line.IndexOf(kOffsetMarker, StringComparison.Ordinal);
                if (offset != -1)
                {
                    int end = line.IndexOf(kBracketedLineSuffix, offset, StringComparison.Ordinal);
                    if (end != -1)
                        line = line.Remove(offset, end - offset + kBracketedLineSuffix.Length);
                }

                line = line.Replace(kInlineMarker, "");
                if (projectFolder.Length != 0)
                    line = line.Replace(projectFolder, "");
                line = line.Replace('\\', '/');

                int file = line.LastIndexOf(kFileMarker, StringComparison.Ordinal);
                if (file != -1)
                {
                    line = line.Remove(file, kFileMarker.Length).Insert(file, kPositionMarker);
                    line = line + kClose;
                }
                builder.Append(line);
                builder.Append(kLineEnd);
            }
            return builder.ToString();
        }

        internal static string FormatStackTrace(StackTrace trace)
        {
            StringBuilder builder = new StringBuilder(255);
            for (int i = 0; i < trace.FrameCount; i++)
            {
                StackFrame frame = trace.GetFrame(i);
                MethodBase method = frame.GetMethod();
                if (method == null)
                    continue;
                Type declaringType = method.DeclaringType;
                if (declaringType == null)
                    continue;

                string ns = declaringType.Namespace;
                if (!string.IsNullOrEmpty(ns))
                    builder.Append(ns).Append(kNamespaceSeparator);
                builder.Append(declaringType.Name).Append(kMemberSeparator);
                builder.Append(method.Name).Append(kArgumentsOpen);
                ParameterInfo[] parameters = method.GetParameters();
                for (int p = 0; p < parameters.Length; p++)
                {
                    if (p != 0)
                        builder.Append(kArgumentSeparator);
                    builder.Append(parameters[p].ParameterType.Name);
                }
                builder.Append(kClose);

                string fileName = frame.GetFileName();
                bool isLogClass = declaringType.Name == kLogClassName && declaringType.Namespace == kLogClassNamespace;
                if (fileName != null && !isLogClass)
                {
                    builder.Append(kPositionMarker);
                    if (projectFolder.Length != 0 && fileName.StartsWith(projectFolder, StringComparison.Ordinal))
                        fileName = fileName.Substring(projectFolder.Length);
                    builder.Append(fileName).Append(kMemberSeparator).Append(frame.GetFileLineNumber()).Append(kClose);
                }
                builder.Append(kLineEnd);
            }
            return builder.ToString();
        }

        internal static bool IsSystemFrameText(object text)
        {
            string line = (string)text;
            foreach (string prefix in kSystemFramePrefixes)
            {
                if (line.StartsWith(prefix, StringComparison.Ordinal))
                    return true;
            }
            return false;
        }

        private static bool ContainsAny(string line, string[] markers)
        {
            foreach (string marker in markers)
            {
                if (line.IndexOf(marker, StringComparison.Ordinal) != -1)
                    return true;
            }
            return false;
        }
    }
}
