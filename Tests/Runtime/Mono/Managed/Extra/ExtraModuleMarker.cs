namespace CorvidTests
{
    // Lives in the module listed as entry 1, which the script manager never loads.
    public static class ExtraModuleMarker
    {
        public static int Value()
        {
            return 1;
        }
    }
}
