using System;
using System.Reflection;
using CorvidEngine;

namespace CorvidApiTests
{
    public static class GUITextFieldEditorTests
    {
        static GUITextFieldEditor Editor(string text, int cursor, int select)
        {
            GUITextFieldEditor editor = new GUITextFieldEditor();
            editor.content.text = text;
            editor.cursorIndex = cursor;
            editor.selectIndex = select;
            return editor;
        }

        struct EditCase
        {
            public string name;
            public string text;
            public int cursor;
            public int select;
            public Func<GUITextFieldEditor, object> operation;
            public object result;
            public string expectedText;
            public int expectedCursor;
            public int expectedSelect;

            public EditCase(string name, string text, int cursor, int select, Func<GUITextFieldEditor, object> operation,
                object result, string expectedText, int expectedCursor, int expectedSelect)
            {
                this.name = name;
                this.text = text;
                this.cursor = cursor;
                this.select = select;
                this.operation = operation;
                this.result = result;
                this.expectedText = expectedText;
                this.expectedCursor = expectedCursor;
                this.expectedSelect = expectedSelect;
            }
        }

        static object Do(Action action)
        {
            action();
            return null;
        }

        public static void OperationsEditAndMoveAsTheTableSays()
        {
            EditCase[] cases = {
                new EditCase("delete backward at 0", "abc", 0, 0, e => e.DeleteBackward(), false, "abc", 0, 0),
                new EditCase("delete backward takes only the selection", "abcd", 3, 1, e => e.DeleteBackward(), true, "ad", 1, 1),
                new EditCase("delete forward at the end", "ab", 2, 2, e => e.DeleteForward(), false, "ab", 2, 2),
                new EditCase("next word start skips the space", "ab cd", 0, 0, e => Do(e.MoveToNextWordStart), null, "ab cd", 3, 3),
                new EditCase("word right stops at the word's end", "ab cd", 0, 0, e => Do(e.MoveWordRight), null, "ab cd", 2, 2),
                new EditCase("previous word start from the end", "ab, cd", 6, 6, e => e.PreviousWordStart(6), 4, "ab, cd", 6, 6),
                new EditCase("start of word before the end", "ab, cd", 6, 6, e => e.StartOfWordBefore(6), 4, "ab, cd", 6, 6),
                new EditCase("previous word start stops at the comma's run", "ab, cd", 4, 4, e => e.PreviousWordStart(4), 2, "ab, cd", 4, 4),
                new EditCase("start of word before skips the comma", "ab, cd", 4, 4, e => e.StartOfWordBefore(4), 0, "ab, cd", 4, 4),
                new EditCase("an apostrophe is inside the word", "don't x", 0, 0, e => e.EndOfWordAfter(0), 5, "don't x", 0, 0),
                new EditCase("a tab is one step", "a\tb", 1, 1, e => e.NextWordStart(1), 2, "a\tb", 1, 1),
                new EditCase("a newline is one step", "a\n\nb", 1, 1, e => e.NextWordStart(1), 2, "a\n\nb", 1, 1),
                new EditCase("the current word at the end", "hello", 5, 5, e => Do(e.SelectCurrentWord), null, "hello", 5, 0),
                new EditCase("delete word backward", "ab cd", 5, 5, e => e.DeleteWordBackward(), true, "ab ", 3, 3),
                new EditCase("delete word forward", "ab cd", 0, 0, e => e.DeleteWordForward(), true, "cd", 0, 0),
                new EditCase("delete word forward at the end", "ab", 2, 2, e => e.DeleteWordForward(), false, "ab", 2, 2),
                new EditCase("word left stops at the anchor", "ab cd", 4, 3, e => Do(e.SelectWordLeft), null, "ab cd", 3, 3),
                new EditCase("word right from a backward selection stops at the anchor", "ab cd", 0, 1, e => Do(e.SelectWordRight), null, "ab cd", 1, 1),
                new EditCase("paragraph forward lands on the newline", "a\nb\nc", 2, 2, e => Do(e.MoveParagraphForward), null, "a\nb\nc", 3, 3),
                new EditCase("paragraph backward", "a\nb\nc", 4, 4, e => Do(e.MoveParagraphBackward), null, "a\nb\nc", 2, 2),
                new EditCase("select paragraph backward near the start", "a\nb", 1, 3, e => Do(e.SelectParagraphBackward), null, "a\nb", 0, 0),
                new EditCase("select paragraph forward stops at the anchor", "ab\ncd", 0, 1, e => Do(e.SelectParagraphForward), null, "ab\ncd", 1, 1),
                new EditCase("the current paragraph", "ab\ncd\nef", 4, 4, e => Do(e.SelectCurrentParagraph), null, "ab\ncd\nef", 6, 3),
                new EditCase("line start and end", "ab\ncd\nef", 4, 4, e => Do(() => { e.MoveLineStart(); e.selectIndex = e.cursorIndex + 1; e.MoveLineEnd(); }), null, "ab\ncd\nef", 5, 5),
                new EditCase("a selection moved before itself", "abcdef", 5, 3, e => Do(() => { e.dropIndex = 1; e.MoveSelectionToDropIndex(); }), null, "adebcf", 1, 1),
                new EditCase("insert replaces the selection", "abcd", 1, 3, e => Do(() => e.InsertChar('x')), null, "axd", 2, 2),
                new EditCase("select left after a word selection orients it", "ab cd", 4, 4, e => Do(() => { e.SelectCurrentWord(); e.SelectLeft(); }), null, "ab cd", 2, 5),
            };
            foreach (EditCase c in cases)
            {
                GUITextFieldEditor editor = Editor(c.text, c.cursor, c.select);
                object result = c.operation(editor);
                Expect.Equal(c.result, result, c.name + ": result");
                Expect.Equal(c.expectedText, editor.content.text, c.name + ": text");
                Expect.Equal(c.expectedCursor, editor.cursorIndex, c.name + ": cursor");
                Expect.Equal(c.expectedSelect, editor.selectIndex, c.name + ": select");
            }
        }

        public static void PasswordsNeverReachTheCopyBuffer()
        {
            string before = GUIUtility.systemCopyBuffer;
            try
            {
                GUIUtility.systemCopyBuffer = "kept";
                GUITextFieldEditor secret = Editor("secret", 0, 6);
                secret.isPassword = true;
                secret.Copy();
                Expect.Equal("kept", GUIUtility.systemCopyBuffer, "a password copy leaves the buffer");
                Expect.Equal(false, secret.Cut(), "a password cut does nothing");
                Expect.Equal("secret", secret.content.text, "and keeps the text");

                GUITextFieldEditor plain = Editor("abc", 0, 2);
                Expect.Equal(true, plain.Cut(), "a cut");
                Expect.Equal("ab", GUIUtility.systemCopyBuffer, "copies the selection");
                plain.cursorIndex = plain.selectIndex = 1;
                Expect.Equal(true, plain.Paste(), "a paste");
                Expect.Equal("cab", plain.content.text, "inserts at the cursor");
                Expect.Equal(3, plain.cursorIndex, "and moves past it");

                GUIUtility.systemCopyBuffer = "";
                Expect.Equal(false, plain.CanPaste(), "an empty buffer");
                Expect.Equal(false, plain.Paste(), "pastes nothing");
                Expect.Equal("cab", plain.content.text, "and changes nothing");
            }
            finally
            {
                GUIUtility.systemCopyBuffer = before;
            }
        }

        public static void IndicesStayWithinTheText()
        {
            GUITextFieldEditor editor = Editor("ab", 9, -4);
            editor.dropIndex = 7;
            editor.ClampIndices();
            Expect.Equal(2, editor.cursorIndex, "the cursor");
            Expect.Equal(0, editor.selectIndex, "the select index");
            Expect.Equal(2, editor.dropIndex, "the drop index");
            editor.dropIndex = -1;
            editor.ClampIndices();
            Expect.Equal(-1, editor.dropIndex, "no drop index stays none");

            GUITextFieldEditor stale = Editor("abc", 7, 5);
            Expect.Equal("", stale.SelectedText(), "a selection past the end clamps to nothing");
            Expect.Equal(false, stale.DeleteSelection(), "and deletes nothing");

            GUITextFieldEditor backup = Editor("one", 1, 2);
            backup.SaveBackup();
            backup.InsertChar('x');
            backup.Undo();
            Expect.Equal("one", backup.content.text, "undo restores the text");
            Expect.True(backup.cursorIndex == 1 && backup.selectIndex == 2, "and both indices");
        }

        // Indices a script stored out of range, or left behind by a shorter text: every
        // operation works on them clamped into the text instead of throwing.
        public static void OperationsTakeOutOfRangeIndicesClamped()
        {
            int[][] indices = { new[] { 50, -7 }, new[] { -3, 99 }, new[] { 9, 9 } };
            foreach (TextEditOperation operation in Enum.GetValues(typeof(TextEditOperation)))
            {
                foreach (int[] pair in indices)
                {
                    GUITextFieldEditor editor = Editor("ab cd\nef", pair[0], pair[1]);
                    string what = operation + " from " + pair[0] + ", " + pair[1];
                    try
                    {
                        editor.PerformOperation(operation);
                    }
                    catch (Exception e)
                    {
                        Expect.True(false, what + " threw " + e.GetType().Name);
                    }
                    int length = editor.content.text.Length;
                    Expect.True(editor.cursorIndex >= 0 && editor.cursorIndex <= length && editor.selectIndex >= 0 && editor.selectIndex <= length, what + " keeps both indices in the text");
                }
            }
            GUITextFieldEditor dropped = Editor("abcd", 0, 2);
            dropped.dropIndex = 40;
            Expect.Equal(true, dropped.MoveSelectionToDropIndex(), "a drop past the end");
            Expect.Equal("cdab", dropped.content.text, "moves the selection to the end");
            GUITextFieldEditor shortened = Editor("abcdef", 6, 4);
            shortened.content.text = "ab";
            Expect.Equal(true, shortened.DeleteBackward(), "a text shortened under the cursor");
            Expect.Equal("a", shortened.content.text, "deletes before its end");
        }

        static void BuildKeyActions(int platform)
        {
            typeof(GUITextFieldEditor).GetMethod("BuildKeyActions", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { platform });
        }

        // Key texts of each platform set against what the editor does with "ab cd\nef" and the
        // cursor at 3: two of the thirteen texts the sets share, and one text of each set alone.
        // Each outcome: bound, cursor, select index, text.
        public static void BothKeySetsReachTheirOperations()
        {
            string[] keys = { "^end", "%a", "^right", "&delete" };
            string same = "ab cd\nef";
            object[][] controlSet = {
                new object[] { true, 8, 8, same }, new object[] { true, 0, 0, same },
                new object[] { true, 5, 5, same }, new object[] { false, 3, 3, same } };
            object[][] commandSet = {
                new object[] { true, 5, 5, same }, new object[] { true, 0, 8, same },
                new object[] { false, 3, 3, same }, new object[] { true, 3, 3, "ab \nef" } };
            object[][][] expected = { controlSet, commandSet };
            int[] platforms = { 8, 2 };
            try
            {
                for (int p = 0; p < platforms.Length; ++p)
                {
                    BuildKeyActions(platforms[p]);
                    for (int k = 0; k < keys.Length; ++k)
                    {
                        GUITextFieldEditor editor = Editor(same, 3, 3);
                        bool bound = editor.HandleKeyEvent(Event.KeyEventFromString(keys[k]));
                        string what = "platform " + platforms[p] + ", " + keys[k];
                        Expect.Equal(expected[p][k][0], bound, what + ": bound");
                        Expect.Equal(expected[p][k][1], editor.cursorIndex, what + ": cursor");
                        Expect.Equal(expected[p][k][2], editor.selectIndex, what + ": select");
                        Expect.Equal(expected[p][k][3], editor.content.text, what + ": text");
                    }
                }
            }
            finally
            {
                BuildKeyActions(8);
            }

            GUITextFieldEditor field = Editor("abc", 1, 1);
            Event left = Event.KeyEventFromString("left");
            EventModifiers original = left.modifiers | (EventModifiers)0x20;
            left.modifiers = original;
            Expect.Equal(true, field.HandleKeyEvent(left), "bit 0x20 does not hide the binding");
            Expect.Equal(0, field.cursorIndex, "which moves left");
            Expect.Equal(original, left.modifiers, "the event's modifiers are back");
            Expect.Equal(false, field.HandleKeyEvent(Event.KeyEventFromString("^q")), "an unbound key");
        }
    }
}
