using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

public class JsonFormatException : Exception
{
    public JsonFormatException(string message) : base(message) {}
}

// Reads the plug-ins' answers: objects become Dictionary<string, object>, arrays
// List<object>, numbers double, and text, true, false and null as they are. Nesting is
// limited, so a hostile answer cannot exhaust the stack.
public sealed class JsonReader
{
    public const int MaxDepth = 16;

    private readonly string m_Text;
    private int m_Position;

    private JsonReader(string text)
    {
        m_Text = text;
    }

    public static object Read(string text)
    {
        if (text == null)
            throw new JsonFormatException("the answer is empty");
        JsonReader reader = new JsonReader(text);
        object value = reader.ReadValue(0);
        reader.SkipSpace();
        if (reader.m_Position != text.Length)
            throw reader.Error("text after the value");
        return value;
    }

    private object ReadValue(int depth)
    {
        if (depth >= MaxDepth)
            throw Error("nested deeper than " + MaxDepth);
        SkipSpace();
        if (m_Position >= m_Text.Length)
            throw Error("the text ends before a value");
        char c = m_Text[m_Position];
        switch (c)
        {
            case '{': return ReadObject(depth);
            case '[': return ReadArray(depth);
            case '"': return ReadString();
            case 't': return ReadWord("true", true);
            case 'f': return ReadWord("false", false);
            case 'n': return ReadWord("null", null);
            default:
                if (c == '-' || (c >= '0' && c <= '9'))
                    return ReadNumber();
                throw Error("unexpected '" + c + "'");
        }
    }

    private Dictionary<string, object> ReadObject(int depth)
    {
        Dictionary<string, object> members = new Dictionary<string, object>();
        ++m_Position;
        SkipSpace();
        if (Take('}'))
            return members;
        do
        {
            SkipSpace();
            if (m_Position >= m_Text.Length || m_Text[m_Position] != '"')
                throw Error("a member name must be text");
            string name = ReadString();
            SkipSpace();
            if (!Take(':'))
                throw Error("':' expected after a member name");
            if (members.ContainsKey(name))
                throw Error("the member \"" + name + "\" is repeated");
            members[name] = ReadValue(depth + 1);
            SkipSpace();
        } while (Take(','));
        if (!Take('}'))
            throw Error("',' or '}' expected");
        return members;
    }

    private List<object> ReadArray(int depth)
    {
        List<object> items = new List<object>();
        ++m_Position;
        SkipSpace();
        if (Take(']'))
            return items;
        do
        {
            items.Add(ReadValue(depth + 1));
            SkipSpace();
        } while (Take(','));
        if (!Take(']'))
            throw Error("',' or ']' expected");
        return items;
    }

    private string ReadString()
    {
        StringBuilder text = new StringBuilder();
        ++m_Position;
        while (m_Position < m_Text.Length)
        {
            char c = m_Text[m_Position++];
            if (c == '"')
                return text.ToString();
            if (c < ' ')
                throw Error("a control character in text");
            if (c != '\\')
            {
                text.Append(c);
                continue;
            }
            if (m_Position >= m_Text.Length)
                break;
            char e = m_Text[m_Position++];
            switch (e)
            {
                case '"': text.Append('"'); break;
                case '\\': text.Append('\\'); break;
                case '/': text.Append('/'); break;
                case 'b': text.Append('\b'); break;
                case 'f': text.Append('\f'); break;
                case 'n': text.Append('\n'); break;
                case 'r': text.Append('\r'); break;
                case 't': text.Append('\t'); break;
                case 'u':
                    int code;
                    if (m_Position + 4 > m_Text.Length || !int.TryParse(m_Text.Substring(m_Position, 4), NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture, out code))
                        throw Error("a bad \\u escape");
                    text.Append((char)code);
                    m_Position += 4;
                    break;
                default:
                    throw Error("a bad escape \\" + e);
            }
        }
        throw Error("the text ends inside a string");
    }

    private double ReadNumber()
    {
        int start = m_Position;
        while (m_Position < m_Text.Length && "+-0123456789.eE".IndexOf(m_Text[m_Position]) >= 0)
            ++m_Position;
        double value;
        if (!double.TryParse(m_Text.Substring(start, m_Position - start), NumberStyles.Float, CultureInfo.InvariantCulture, out value)
            || double.IsInfinity(value))
            throw Error("a bad number");
        return value;
    }

    private object ReadWord(string word, object value)
    {
        if (string.CompareOrdinal(m_Text, m_Position, word, 0, word.Length) != 0)
            throw Error("unexpected '" + m_Text[m_Position] + "'");
        m_Position += word.Length;
        return value;
    }

    private bool Take(char c)
    {
        if (m_Position < m_Text.Length && m_Text[m_Position] == c)
        {
            ++m_Position;
            return true;
        }
        return false;
    }

    private void SkipSpace()
    {
        while (m_Position < m_Text.Length && (m_Text[m_Position] == ' ' || m_Text[m_Position] == '\t' || m_Text[m_Position] == '\n' || m_Text[m_Position] == '\r'))
            ++m_Position;
    }

    private JsonFormatException Error(string what)
    {
        return new JsonFormatException(string.Format("{0} at character {1}", what, m_Position));
    }
}
