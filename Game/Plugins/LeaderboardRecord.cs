// One leaderboard of the game service: its id and its title.
public class LeaderboardRecord
{
    public string identifier;
    public string title;

    public static LeaderboardRecord FromJson(object json)
    {
        JsonFields fields = new JsonFields(json, "a leaderboard record");
        LeaderboardRecord record = new LeaderboardRecord();
        record.identifier = fields.Text("identifier");
        record.title = fields.Text("title");
        return record;
    }
}
