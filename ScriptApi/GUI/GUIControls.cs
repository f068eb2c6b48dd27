using System;
using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    // How DrawImage fills its rectangle.
    public enum ImageFit
    {
        Stretch = 0,
        Crop = 1,
        Fit = 2,
    }

    // The drawing controls that keep no state objects: label, box, image, push and hold
    // buttons and the toggle. Each is one call per event, drawing on repaint and reacting
    // to the pointer otherwise.
    public static partial class GUI
    {
        public static void DrawLabel(Rect rect, string text) { DoLabel(rect, GUILabelContent.ForText(text), s_CurrentSkin.label); }
        public static void DrawLabel(Rect rect, Texture image) { DoLabel(rect, GUILabelContent.ForImage(image), s_CurrentSkin.label); }
        public static void DrawLabel(Rect rect, GUILabelContent content) { DoLabel(rect, content, s_CurrentSkin.label); }
        public static void DrawLabel(Rect rect, string text, GUIStyle style) { DoLabel(rect, GUILabelContent.ForText(text), style); }
        public static void DrawLabel(Rect rect, Texture image, GUIStyle style) { DoLabel(rect, GUILabelContent.ForImage(image), style); }
        public static void DrawLabel(Rect rect, GUILabelContent content, GUIStyle style) { DoLabel(rect, content, style); }

        public static void DrawBox(Rect rect, string text) { DoBox(rect, GUILabelContent.ForText(text), s_CurrentSkin.box); }
        public static void DrawBox(Rect rect, Texture image) { DoBox(rect, GUILabelContent.ForImage(image), s_CurrentSkin.box); }
        public static void DrawBox(Rect rect, GUILabelContent content) { DoBox(rect, content, s_CurrentSkin.box); }
        public static void DrawBox(Rect rect, string text, GUIStyle style) { DoBox(rect, GUILabelContent.ForText(text), style); }
        public static void DrawBox(Rect rect, Texture image, GUIStyle style) { DoBox(rect, GUILabelContent.ForImage(image), style); }
        public static void DrawBox(Rect rect, GUILabelContent content, GUIStyle style) { DoBox(rect, content, style); }

        public static bool PushButton(Rect rect, string text) { return DoPushButton(rect, GUILabelContent.ForText(text), s_CurrentSkin.button); }
        public static bool PushButton(Rect rect, Texture image) { return DoPushButton(rect, GUILabelContent.ForImage(image), s_CurrentSkin.button); }
        public static bool PushButton(Rect rect, GUILabelContent content) { return DoPushButton(rect, content, s_CurrentSkin.button); }
        public static bool PushButton(Rect rect, string text, GUIStyle style) { return DoPushButton(rect, GUILabelContent.ForText(text), style); }
        public static bool PushButton(Rect rect, Texture image, GUIStyle style) { return DoPushButton(rect, GUILabelContent.ForImage(image), style); }
        public static bool PushButton(Rect rect, GUILabelContent content, GUIStyle style) { return DoPushButton(rect, content, style); }

        public static bool HoldButton(Rect rect, string text) { return DoHoldButton(rect, GUILabelContent.ForText(text), s_CurrentSkin.button, FocusKind.Button); }
        public static bool HoldButton(Rect rect, Texture image) { return DoHoldButton(rect, GUILabelContent.ForImage(image), s_CurrentSkin.button, FocusKind.Button); }
        public static bool HoldButton(Rect rect, GUILabelContent content) { return DoHoldButton(rect, content, s_CurrentSkin.button, FocusKind.Button); }
        public static bool HoldButton(Rect rect, string text, GUIStyle style) { return DoHoldButton(rect, GUILabelContent.ForText(text), style, FocusKind.Button); }
        public static bool HoldButton(Rect rect, Texture image, GUIStyle style) { return DoHoldButton(rect, GUILabelContent.ForImage(image), style, FocusKind.Button); }
        public static bool HoldButton(Rect rect, GUILabelContent content, GUIStyle style) { return DoHoldButton(rect, content, style, FocusKind.Button); }

        public static bool CheckToggle(Rect rect, bool value, string text) { return CheckToggle(rect, value, GUILabelContent.ForText(text), s_CurrentSkin.toggle); }
        public static bool CheckToggle(Rect rect, bool value, Texture image) { return CheckToggle(rect, value, GUILabelContent.ForImage(image), s_CurrentSkin.toggle); }
        public static bool CheckToggle(Rect rect, bool value, GUILabelContent content) { return CheckToggle(rect, value, content, s_CurrentSkin.toggle); }
        public static bool CheckToggle(Rect rect, bool value, string text, GUIStyle style) { return CheckToggle(rect, value, GUILabelContent.ForText(text), style); }
        public static bool CheckToggle(Rect rect, bool value, Texture image, GUIStyle style) { return CheckToggle(rect, value, GUILabelContent.ForImage(image), style); }

        public static bool CheckToggle(Rect rect, bool value, GUILabelContent content, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.AllocateControlID(toggleHint, FocusKind.Button, rect);
            return DoCheckToggle(rect, id, value, content, style);
        }

        public static void DrawImage(Rect rect, Texture image) { DoDrawImage(rect, image, ImageFit.Stretch, true, 0); }
        public static void DrawImage(Rect rect, Texture image, ImageFit fit) { DoDrawImage(rect, image, fit, true, 0); }
        public static void DrawImage(Rect rect, Texture image, ImageFit fit, bool alphaBlend) { DoDrawImage(rect, image, fit, alphaBlend, 0); }

        public static void DrawImageRegion(Rect rect, Texture image, Rect texCoords) { DrawImageRegion(rect, image, texCoords, true); }

        public static void DrawImageRegion(Rect rect, Texture image, Rect texCoords, bool alphaBlend)
        {
            GUIUtility.RequireGUIPass();
            if (Event.activeEvent.type != EventType.Repaint)
                return;
            Graphics.DrawTexture(rect, image, texCoords, 0, 0, 0, 0, tint, alphaBlend ? blendMaterial : blitMaterial);
        }

        internal static void DoLabel(Rect rect, GUILabelContent content, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            Event evt = Event.activeEvent;
            if (evt.type != EventType.Repaint)
                return;
            style.Draw(rect, content, false, false, false, false);
            if (!string.IsNullOrEmpty(content.tooltip) && rect.Contains(evt.mousePosition) && GUIClip.GetVisibleRect().Contains(evt.mousePosition))
            {
                s_HoverTooltip = content.tooltip;
                s_PassTooltip = content.tooltip;
                Vector2 p = GUIUtility.GUIPointToScreen(new Vector2(rect.x, rect.y));
                s_TooltipRect = new Rect(p.x, p.y, rect.width, rect.height);
            }
        }

        internal static void DoBox(Rect rect, GUILabelContent content, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.AllocateControlID(boxHint, FocusKind.Passive);
            if (Event.activeEvent.type == EventType.Repaint)
                style.Draw(rect, content, id);
        }

        // Fires once, on the release inside the rectangle of a press that started inside it.
        internal static bool DoPushButton(Rect rect, GUILabelContent content, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.AllocateControlID(buttonHint, FocusKind.Button, rect);
            Event evt = Event.activeEvent;
            switch (evt.TypeForControl(id))
            {
            case EventType.MouseDown:
                CaptureOnPress(rect, id, evt);
                return false;
            case EventType.MouseUp:
                return ReleaseCapture(rect, id, evt);
            case EventType.MouseDrag:
                UseCapturedDrag(id, evt);
                return false;
            case EventType.Repaint:
                style.Draw(rect, content, id);
                return false;
            default:
                return false;
            }
        }

        // True on every repaint while held with the pointer inside, and on the release inside.
        internal static bool DoHoldButton(Rect rect, GUILabelContent content, GUIStyle style, FocusKind focus)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.AllocateControlID(holdButtonHint, focus, rect);
            Event evt = Event.activeEvent;
            switch (evt.TypeForControl(id))
            {
            case EventType.MouseDown:
                CaptureOnPress(rect, id, evt);
                return false;
            case EventType.MouseUp:
                return ReleaseCapture(rect, id, evt);
            case EventType.Repaint:
                style.Draw(rect, content, id);
                return GUIUtility.HotControl == id && rect.Contains(evt.mousePosition);
            default:
                return false;
            }
        }

        internal static bool DoCheckToggle(Rect rect, int id, bool value, GUILabelContent content, GUIStyle style)
        {
            Event evt = Event.activeEvent;
            switch (evt.TypeForControl(id))
            {
            case EventType.MouseDown:
                CaptureOnPress(rect, id, evt);
                return value;
            case EventType.MouseUp:
                if (!ReleaseCapture(rect, id, evt))
                    return value;
                s_ValueChanged = true;
                return !value;
            case EventType.MouseDrag:
                UseCapturedDrag(id, evt);
                return value;
            case EventType.Repaint:
                style.Draw(rect, content, id, value);
                return value;
            default:
                return value;
            }
        }

        // A press inside takes the pointer capture and uses the event.
        private static void CaptureOnPress(Rect rect, int id, Event evt)
        {
            if (rect.Contains(evt.mousePosition))
            {
                GUIUtility.HotControl = id;
                evt.Consume();
            }
        }

        // A release that ends the control's capture uses the event; whether it came inside.
        private static bool ReleaseCapture(Rect rect, int id, Event evt)
        {
            if (GUIUtility.HotControl != id)
                return false;
            GUIUtility.HotControl = 0;
            evt.Consume();
            return rect.Contains(evt.mousePosition);
        }

        private static void UseCapturedDrag(int id, Event evt)
        {
            if (GUIUtility.HotControl == id)
                evt.Consume();
        }

        // Only the tint applies to images drawn this way.
        internal static void DoDrawImage(Rect rect, Texture image, ImageFit fit, bool alphaBlend, float imageAspect)
        {
            GUIUtility.RequireGUIPass();
            if (Event.activeEvent.type != EventType.Repaint)
                return;
            if (imageAspect == 0)
                imageAspect = (float)image.width / (float)image.height;
            Material material = alphaBlend ? blendMaterial : blitMaterial;
            double aspect = imageAspect;
            double d = (double)rect.width / rect.height;
            Rect screen = rect;
            Rect source = new Rect(0, 0, 1, 1);
            switch (fit)
            {
            case ImageFit.Stretch:
                break;
            case ImageFit.Crop:
                if (aspect < d)
                {
                    double s = aspect / d;
                    source = new Rect(0, (float)((1 - s) * 0.5), 1, (float)s);
                }
                else
                {
                    double s = d / aspect;
                    source = new Rect((float)(0.5 - s * 0.5), 0, (float)s, 1);
                }
                break;
            case ImageFit.Fit:
                if (aspect < d)
                {
                    double s = aspect / d;
                    screen = new Rect((float)(rect.x + rect.width * (1 - s) * 0.5), rect.y, (float)(s * rect.width), rect.height);
                }
                else
                {
                    double s = d / aspect;
                    screen = new Rect(rect.x, (float)(rect.y + rect.height * (1 - s) * 0.5), rect.width, (float)(s * rect.height));
                }
                break;
            default:
                return;
            }
            Graphics.DrawTexture(screen, image, source, 0, 0, 0, 0, tint, material);
        }

        // Backgrounds, images, cursors and selections draw with the blend material.
        public static extern Material blendMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        public static extern Material blitMaterial
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
