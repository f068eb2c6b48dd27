using System.Collections.Generic;
using System.Runtime.InteropServices;
using System.Text;

// The analytics service's calls. Off the phone player nothing is called. The application
// key is the services' own setting (NativeDialogPlugin.ServiceSetting), never a literal.
public static class AnalyticsPlugin
{
    public static void StartSession(string applicationKey)
    {
        if (PluginGate.OnPhonePlayer)
            _analyticsStartSession(applicationKey);
    }

    public static void SetReportOnClose(bool enabled)
    {
        if (PluginGate.OnPhonePlayer)
            _analyticsSetReportOnClose(enabled ? 1 : 0);
    }

    public static void SetReportOnPause(bool enabled)
    {
        if (PluginGate.OnPhonePlayer)
            _analyticsSetReportOnPause(enabled ? 1 : 0);
    }

    // The parameters travel as "name=value" pairs joined by ';', in the dictionary's order.
    public static void LogEvent(string eventName, Dictionary<string, string> parameters, bool timed)
    {
        if (!PluginGate.OnPhonePlayer)
            return;
        StringBuilder text = new StringBuilder();
        if (parameters != null)
        {
            foreach (KeyValuePair<string, string> parameter in parameters)
            {
                if (text.Length > 0)
                    text.Append(';');
                text.Append(parameter.Key).Append('=').Append(parameter.Value);
            }
        }
        _analyticsLogEvent(eventName, text.ToString(), timed ? 1 : 0);
    }

    [DllImport("CorvidPlugins", EntryPoint = "_analyticsStartSession")]
    private static extern void _analyticsStartSession(string applicationKey);
    [DllImport("CorvidPlugins", EntryPoint = "_analyticsSetReportOnClose")]
    private static extern void _analyticsSetReportOnClose(int enabled);
    [DllImport("CorvidPlugins", EntryPoint = "_analyticsSetReportOnPause")]
    private static extern void _analyticsSetReportOnPause(int enabled);
    [DllImport("CorvidPlugins", EntryPoint = "_analyticsLogEvent")]
    private static extern void _analyticsLogEvent(string eventName, string parameters, int timed);
}
