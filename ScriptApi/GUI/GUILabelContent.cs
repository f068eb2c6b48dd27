using System.Runtime.InteropServices;

namespace CorvidEngine
{
    // What a control shows: a text, an image and a tooltip. Plain texts and images go
    // through the shared temporaries, so drawing them allocates nothing.
    [StructLayout(LayoutKind.Sequential)]
    public class GUILabelContent
    {
        private string m_Text = string.Empty;
        private Texture m_Image;
        private string m_Tooltip = string.Empty;

        public static readonly GUILabelContent none = new GUILabelContent(string.Empty);
        public static readonly GUILabelContent tempText = new GUILabelContent();
        public static readonly GUILabelContent tempImage = new GUILabelContent();
        public static readonly GUILabelContent tempTextImage = new GUILabelContent();

        public GUILabelContent() {}

        public GUILabelContent(string text)
        {
            m_Text = text;
        }

        public GUILabelContent(Texture image)
        {
            m_Image = image;
        }

        public string text { get { return m_Text; } set { m_Text = value; } }
        public Texture image { get { return m_Image; } set { m_Image = value; } }
        public string tooltip { get { return m_Tooltip; } set { m_Tooltip = value; } }

        // The control-ID hint of a control known by its text.
        public int GetTextHash()
        {
            return string.IsNullOrEmpty(m_Text) ? 0 : unchecked(m_Text.GetHashCode() * 37);
        }

        public static GUILabelContent ForText(string text)
        {
            tempText.m_Text = text;
            return tempText;
        }

        public static GUILabelContent ForImage(Texture image)
        {
            tempImage.m_Image = image;
            return tempImage;
        }

        public static GUILabelContent ForTextAndImage(string text, Texture image)
        {
            tempTextImage.m_Text = text;
            tempTextImage.m_Image = image;
            return tempTextImage;
        }

        public static GUILabelContent[] ListForTexts(string[] texts)
        {
            GUILabelContent[] list = new GUILabelContent[texts.Length];
            for (int i = 0; i < texts.Length; ++i)
                list[i] = new GUILabelContent(texts[i]);
            return list;
        }

        public static GUILabelContent[] ListForImages(Texture[] images)
        {
            GUILabelContent[] list = new GUILabelContent[images.Length];
            for (int i = 0; i < images.Length; ++i)
                list[i] = new GUILabelContent(images[i]);
            return list;
        }
    }
}
