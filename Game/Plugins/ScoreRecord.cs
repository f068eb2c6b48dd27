using System;
using System.Collections.Generic;

// One leaderboard row of a game-service answer.
[Serializable]
public class ScoreRecord
{
    public string category;
    public string formattedValue;
    public string playerId;
    public string alias;
    public int value;
    public string date;
    public int rank;
    public bool isFriend;
    public int maxRange;

    public static ScoreRecord FromJson(object json)
    {
        JsonFields fields = new JsonFields(json, "a score record");
        ScoreRecord record = new ScoreRecord();
        record.category = fields.Text("category");
        record.formattedValue = fields.Text("formattedValue");
        record.playerId = fields.Text("playerId");
        record.alias = fields.Text("alias");
        record.value = fields.Int("value");
        record.date = fields.Text("date");
        record.rank = fields.Int("rank");
        record.isFriend = fields.Flag("isFriend");
        record.maxRange = fields.Int("maxRange");
        return record;
    }
}
