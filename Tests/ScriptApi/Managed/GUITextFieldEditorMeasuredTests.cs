using CorvidEngine;

namespace CorvidApiTests
{
    // Operations that measure the text, with a font of fixed 8-unit advances and 16-unit lines.
    public static class GUITextFieldEditorMeasuredTests
    {
        static GUITextFieldEditor Editor(string text, int cursor, Rect rect)
        {
            GUITextFieldEditor editor = new GUITextFieldEditor();
            editor.style = new GUIStyle();
            editor.style.font = EngineProbe.NewFixedAdvanceFont();
            editor.content.text = text;
            editor.cursorIndex = editor.selectIndex = cursor;
            editor.rect = rect;
            return editor;
        }

        // The drop index shows whether an operation reset the flags.
        public static void UpAndDownResetTheFlagsOnlyAtTheTextsEnds()
        {
            Rect area = new Rect(0, 0, 200, 100);
            object[][] cases = {
                new object[] { "up from the second line", 5, TextEditOperation.MoveUp, 1, 2 },
                new object[] { "up from the start", 0, TextEditOperation.MoveUp, 0, -1 },
                new object[] { "down from the first line", 1, TextEditOperation.MoveDown, 5, 2 },
                new object[] { "down from the last line", 5, TextEditOperation.MoveDown, 7, -1 },
            };
            foreach (object[] c in cases)
            {
                GUITextFieldEditor editor = Editor("abc\ndef", (int)c[1], area);
                editor.dropIndex = 2;
                editor.PerformOperation((TextEditOperation)c[2]);
                Expect.Equal(c[3], editor.cursorIndex, (string)c[0] + ": cursor");
                Expect.Equal(c[3], editor.selectIndex, (string)c[0] + ": select");
                Expect.Equal(c[4], editor.dropIndex, (string)c[0] + ": drop index");
            }

            GUITextFieldEditor line = Editor("abc\ndef", 5, area);
            line.PerformOperation(TextEditOperation.MoveVisualLineEnd);
            Expect.Equal(7, line.cursorIndex, "the visual line's end");
            line.PerformOperation(TextEditOperation.MoveVisualLineStart);
            Expect.Equal(4, line.cursorIndex, "its start");
        }

        // Word and paragraph drags keep the origin's whole unit; a paragraph drag before its
        // origin ends the selection at the end of the origin's paragraph.
        public static void UnitDragsSnapToWordsAndParagraphs()
        {
            Rect area = new Rect(0, 0, 200, 100);
            object[][] cases = {
                // text, origin, unit, point, cursor, select
                new object[] { "ab cd ef", 4, TextDragUnit.Word, new Vector2(8, 4), 0, 5 },
                new object[] { "ab cd ef", 4, TextDragUnit.Word, new Vector2(52, 4), 8, 3 },
                new object[] { "ab\ncd\nef", 4, TextDragUnit.Paragraph, new Vector2(8, 4), 0, 6 },
                new object[] { "ab\ncd", 1, TextDragUnit.Paragraph, new Vector2(0, 4), 0, 3 },
                new object[] { "ab\ncd\nef", 1, TextDragUnit.Paragraph, new Vector2(8, 20), 6, 0 },
                new object[] { "ab\ncd", 4, TextDragUnit.Paragraph, new Vector2(8, 40), 5, 3 },
            };
            foreach (object[] c in cases)
            {
                GUITextFieldEditor editor = Editor((string)c[0], (int)c[1], area);
                editor.BeginUnitDrag(true);
                editor.SetDragUnit((TextDragUnit)c[2]);
                editor.DragSelectToPoint((Vector2)c[3]);
                string what = (string)c[0] + " from " + c[1] + " to " + c[3];
                Expect.Equal(c[4], editor.cursorIndex, what + ": cursor");
                Expect.Equal(c[5], editor.selectIndex, what + ": select");
            }
        }

        // Single line: no scrolling while the text fits; past the visible width the cursor
        // stays at the right edge.
        public static void DrawingScrollsToTheCursor()
        {
            GUITextFieldEditor fits = Editor("abcdefghij", 10, new Rect(0, 0, 200, 20));
            GUITextFieldEditor narrow = Editor("abcdefghij", 10, new Rect(0, 0, 40, 20));
            fits.scrollOffset = new Vector2(50, 0);
            GUIPassDriver.Run(GUIPassDriver.NewEvent(EventType.Layout, 0, 0), () => {
                fits.DrawWithCursor(fits.content.text);
                narrow.DrawWithCursor(narrow.content.text);
            });
            Expect.Equal(0f, fits.scrollOffset.x, "a text narrower than the field");
            Expect.Equal(40f, narrow.scrollOffset.x, "cursor x 80 less the visible width 40");
            Expect.Equal(Vector2.zero, narrow.style.contentOffset, "the style's offsets are back");
        }
    }
}
