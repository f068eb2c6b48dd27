namespace CorvidFuzz
{
    // The game service's list answers, read as its receiver reads them: a refusal is the
    // reader's exception; any other exception would escape into the message drain.
    public static class GameAnswers
    {
        public static int Read(string payload)
        {
            int records = 0;
            try
            {
                records += JsonFields.Records(payload, ScoreRecord.FromJson).Count;
            }
            catch (JsonFormatException)
            {
            }
            try
            {
                records += JsonFields.Records(payload, LeaderboardRecord.FromJson).Count;
            }
            catch (JsonFormatException)
            {
            }
            return records;
        }
    }
}
