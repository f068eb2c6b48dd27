using System;
using System.Collections.Generic;

// Typed members of one JSON object of an answer; a missing member or one of another
// type is refused, as is a number that no int32 holds.
public struct JsonFields
{
    public const int MaxRecords = 1000;

    private readonly Dictionary<string, object> m_Members;
    private readonly string m_What;

    public JsonFields(object json, string what)
    {
        m_Members = json as Dictionary<string, object>;
        m_What = what;
        if (m_Members == null)
            throw new JsonFormatException(what + " must be an object");
    }

    public string Text(string name)
    {
        string text = Member(name) as string;
        if (text == null)
            throw Wrong(name, "text");
        return text;
    }

    public int Int(string name)
    {
        object member = Member(name);
        if (!(member is double))
            throw Wrong(name, "a number");
        double number = (double)member;
        if (number != Math.Floor(number) || number < int.MinValue || number > int.MaxValue)
            throw new JsonFormatException(string.Format("{0}'s \"{1}\" is no 32-bit integer", m_What, name));
        return (int)number;
    }

    public bool Flag(string name)
    {
        object member = Member(name);
        if (!(member is bool))
            throw Wrong(name, "true or false");
        return (bool)member;
    }

    // An answer's list of records, at most MaxRecords long.
    public static List<T> Records<T>(string payload, Func<object, T> read)
    {
        List<object> items = JsonReader.Read(payload) as List<object>;
        if (items == null)
            throw new JsonFormatException("the answer must be a list");
        if (items.Count > MaxRecords)
            throw new JsonFormatException(string.Format("the answer holds {0} records, more than {1}", items.Count, MaxRecords));
        List<T> records = new List<T>(items.Count);
        foreach (object item in items)
            records.Add(read(item));
        return records;
    }

    private object Member(string name)
    {
        object member;
        if (!m_Members.TryGetValue(name, out member))
            throw new JsonFormatException(string.Format("{0} has no \"{1}\"", m_What, name));
        return member;
    }

    private JsonFormatException Wrong(string name, string kind)
    {
        return new JsonFormatException(string.Format("{0}'s \"{1}\" must be {2}", m_What, name, kind));
    }
}
