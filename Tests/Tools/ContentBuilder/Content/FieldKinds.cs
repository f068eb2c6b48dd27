using System;
using System.Collections.Generic;
using System.Globalization;
using CorvidEngine;

public enum Tier { Bronze, Silver, Gold }

[Serializable]
public class Record
{
    public float time;
    public Tier tier;
    public List<int> splits;
}

// A field of every stored kind the scene can set, logged as the level starts.
public class FieldKinds : MonoBehaviour
{
    public Record best;
    public Record[] history;
    public List<Record> recent;
    public Record none;
    public Tier tier;
    public Color tint;
    public Rect area;
    public Material paint;
    public Texture2D picture;
    [SerializeField] private int hidden;

    static string Describe(Record record)
    {
        if (record == null)
            return "null";
        return record.time.ToString(CultureInfo.InvariantCulture) + "/" + record.tier + "/" + (record.splits == null ? "-" : string.Join(",", record.splits));
    }

    void Start()
    {
        CultureInfo c = CultureInfo.InvariantCulture;
        string historyText = "";
        foreach (Record record in history)
            historyText += Describe(record) + ";";
        string recentText = "";
        foreach (Record record in recent)
            recentText += Describe(record) + ";";
        Debug.Log("FieldKinds best=" + Describe(best) + " history=" + historyText + " recent=" + recentText + " none=" + Describe(none)
            + " tier=" + tier + " tint=" + tint.r.ToString(c) + "," + tint.g.ToString(c) + "," + tint.b.ToString(c) + "," + tint.a.ToString(c)
            + " area=" + area.x.ToString(c) + "," + area.y.ToString(c) + "," + area.width.ToString(c) + "," + area.height.ToString(c)
            + " paint=" + (paint != null ? paint.name : "none") + " picture=" + (picture != null ? picture.name + ":" + picture.width : "none") + " hidden=" + hidden);
    }
}
