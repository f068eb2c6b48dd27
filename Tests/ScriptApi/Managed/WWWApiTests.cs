using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.Serialization;
using CorvidEngine;

namespace CorvidApiTests
{
    // A local server for the download tests (ScriptWebProbes.h).
    public static class WebProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string Serve();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Pump(WWW download);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string SeenMethod();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string SeenBody();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string SeenHeader(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int SeenHeaderLines(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int RunningConnections();
    }

    public static class WWWApiTests
    {
        public static void DownloadedPicturesBecomeNewTexturesAndAnythingElseThePlaceholder()
        {
            string server = WebProbe.Serve();
            WWW picture = new WWW(server + "/image.png");
            Expect.True(WebProbe.Pump(picture), "the picture arrived");
            Expect.Equal(null, picture.error, "no error");
            Texture2D texture = picture.texture;
            Expect.Equal(4, texture.width, "decoded width");
            Expect.Equal(2, texture.height, "decoded height");
            Expect.True(texture != picture.texture, "each read makes a new texture");

            WWW text = new WWW(server + "/text");
            Expect.True(WebProbe.Pump(text), "the text arrived");
            Expect.Equal(8, text.texture.width, "bytes that are no picture give the placeholder");

            WWW running = new WWW(server + "/hold");
            Expect.Equal(8, running.texture.height, "an unfinished download gives the placeholder");
            running.Dispose();
            picture.Dispose();
            text.Dispose();
            EngineClock.Step(10);
        }

        public static void DisposedDownloadsAreCancelledAndAnswerOnlyWithTheirMessages()
        {
            WWW running = new WWW(WebProbe.Serve() + "/hold");
            Expect.Equal(1, WebProbe.RunningConnections(), "the transfer runs");
            running.Dispose();
            Expect.Equal(0, WebProbe.RunningConnections(), "the transfer stopped at once");
            Expect.Equal("WWW request was cancelled", running.error, "error after Dispose");
            Expect.Raises<NullReferenceException>(() => { Texture2D t = running.texture; }, "WWW class has already been disposed.", "texture after Dispose");
            running.Dispose();
            EngineClock.Step(10);
        }

        // What a request with post data and headers sends: InitWWW is private to the class.
        public static void HeadersRepeatedKeepTheirLastValueAndPostDataMakesAPost()
        {
            string url = WebProbe.Serve() + "/form";
            WWW download = (WWW)FormatterServices.GetUninitializedObject(typeof(WWW));
            MethodInfo init = typeof(WWW).GetMethod("InitWWW", BindingFlags.NonPublic | BindingFlags.Instance);
            byte[] post = { (byte)'a', (byte)'=', (byte)'1' };
            init.Invoke(download, new object[] { url, post, new string[] { "X-Level", "1", "X-Level", "2", "X-Trailing" } });
            Expect.True(WebProbe.Pump(download), "the post was answered");
            Expect.Equal("POST", WebProbe.SeenMethod(), "post data makes a post");
            Expect.Equal("a=1", WebProbe.SeenBody(), "the posted bytes");
            Expect.Equal("2", WebProbe.SeenHeader("X-Level"), "the last value of a repeated name");
            Expect.Equal(1, WebProbe.SeenHeaderLines("X-Level"), "sent once");
            Expect.Equal(0, WebProbe.SeenHeaderLines("X-Trailing"), "a name without a value is dropped");
            download.Dispose();

            WWW get = new WWW(url);
            Expect.True(WebProbe.Pump(get), "the get was answered");
            Expect.Equal("GET", WebProbe.SeenMethod(), "no post data makes a get");
            get.Dispose();
            EngineClock.Step(10);
        }

        // The finaliser thread only hands the request over; the main thread releases it.
        // A dropped download stays reachable to the conservative collector while any stack
        // still holds its address, so its finaliser is run off the main thread directly.
        public static void FinalisedDownloadsAreReleasedOnTheMainThread()
        {
            // Downloads earlier tests dropped are released first, so the count is this test's own.
            Collector.Settle(WebProbe.RunningConnections, () => EngineClock.Step(10));
            Collector.FinaliseOffTheMainThread(new WWW(WebProbe.Serve() + "/hold"));
            Expect.Equal(1, WebProbe.RunningConnections(), "not released on the finaliser thread");
            EngineClock.Step(10);
            Expect.Equal(0, WebProbe.RunningConnections(), "released at the next frame");
        }
    }
}
