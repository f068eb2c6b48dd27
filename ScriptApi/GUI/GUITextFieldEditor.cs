using System;
using System.Collections.Generic;

namespace CorvidEngine
{
    // What a key binding of a text field does; PerformOperation dispatches on the code.
    public enum TextEditOperation
    {
        MoveLeft = 0,
        MoveRight = 1,
        MoveUp = 2,
        MoveDown = 3,
        MoveLineStart = 4,
        MoveLineEnd = 5,
        MoveTextStart = 6,
        MoveTextEnd = 7,
        MoveVisualLineStart = 10,
        MoveVisualLineEnd = 11,
        MoveWordLeft = 12,
        MoveWordRight = 13,
        MoveParagraphForward = 14,
        MoveParagraphBackward = 15,
        MoveToNextWordStart = 16,
        MoveToPreviousWordStart = 17,
        SelectLeft = 18,
        SelectRight = 19,
        SelectUp = 20,
        SelectDown = 21,
        SelectTextStart = 22,
        SelectTextEnd = 23,
        ExpandToVisualLineStart = 26,
        ExpandToVisualLineEnd = 27,
        SelectToVisualLineStart = 28,
        SelectToVisualLineEnd = 29,
        SelectWordLeft = 30,
        SelectWordRight = 31,
        SelectToPreviousWordStart = 32,
        SelectToNextWordStart = 33,
        SelectParagraphBackward = 34,
        SelectParagraphForward = 35,
        DeleteForward = 36,
        DeleteBackward = 37,
        DeleteWordBackward = 38,
        DeleteWordForward = 39,
        Cut = 40,
        Copy = 41,
        Paste = 42,
        SelectAll = 43,
        SelectNone = 44
    }

    // What a unit drag snaps to.
    public enum TextDragUnit : byte
    {
        Word = 0,
        Paragraph = 1
    }

    // The editing state behind one text field: the text, cursor and selection, scrolling
    // inside the field's rectangle and every editing operation. Indices count UTF-16 units
    // and lie before the character they name.
    public class GUITextFieldEditor : KeyboardFocusListener
    {
        private enum CharClass : byte
        {
            Word = 0,
            Other = 1,
            Space = 3
        }

        // The on-screen keyboard this field opened; none while no keyboard edits it.
        public TouchScreenKeyboard keyboard;
        public GUILabelContent content = new GUILabelContent();
        public GUIStyle style = GUIStyle.EmptyStyle;
        // A script may store any index: reads give it clamped into the text, as the
        // engine's own path clamps before an edit, so no operation reaches outside it.
        public int cursorIndex { get { return Clamp(m_CursorIndex, 0, length); } set { m_CursorIndex = value; } }
        public int selectIndex { get { return Clamp(m_SelectIndex, 0, length); } set { m_SelectIndex = value; } }
        public int controlID;
        public Rect rect;
        public bool isMultiline;
        public bool isPassword;
        public Vector2 scrollOffset;
        public int dropIndex = -1;
        public Vector2 cursorPixelPos;
        public Vector2 selectPixelPos;
        public bool keepPixelColumn;
        public bool dragByUnit;
        public int dragOriginIndex;
        public TextDragUnit dragUnit;
        private int m_CursorIndex;
        private int m_SelectIndex;
        private string m_BackupText = string.Empty;
        private int m_BackupCursorIndex;
        private int m_BackupSelectIndex;
        private bool m_SelectionJustMade;

        private static Dictionary<Event, TextEditOperation> s_KeyActions;

        private string text { get { return content.text; } set { content.text = value; } }
        private int length { get { return content.text.Length; } }
        private int selectionStart { get { return cursorIndex < selectIndex ? cursorIndex : selectIndex; } }
        private int selectionEnd { get { return cursorIndex > selectIndex ? cursorIndex : selectIndex; } }

        // Focus, backup and clamping.

        public virtual void OnFocus()
        {
            if (isMultiline)
                cursorIndex = selectIndex = 0;
            else
                SelectAll();
        }

        public virtual void OnLostFocus()
        {
            scrollOffset = Vector2.zero;
        }

        public void ClearCursorMemory()
        {
            keepPixelColumn = false;
            dropIndex = -1;
        }

        public bool HasSelection()
        {
            return cursorIndex != selectIndex;
        }

        public string SelectedText()
        {
            ClampToLength();
            if (cursorIndex == selectIndex)
                return string.Empty;
            return text.Substring(selectionStart, selectionEnd - selectionStart);
        }

        public bool CanPaste()
        {
            return !string.IsNullOrEmpty(GUIUtility.systemCopyBuffer);
        }

        public void ClampIndices()
        {
            int len = length;
            cursorIndex = Clamp(cursorIndex, 0, len);
            selectIndex = Clamp(selectIndex, 0, len);
            if (dropIndex > len)
                dropIndex = len;
        }

        public void SaveBackup()
        {
            m_BackupText = text;
            m_BackupCursorIndex = cursorIndex;
            m_BackupSelectIndex = selectIndex;
        }

        public void Undo()
        {
            text = m_BackupText;
            cursorIndex = m_BackupCursorIndex;
            selectIndex = m_BackupSelectIndex;
        }

        private static int Clamp(int value, int low, int high)
        {
            return value < low ? low : value > high ? high : value;
        }

        private void ClampToLength()
        {
            int len = length;
            if (cursorIndex > len)
                cursorIndex = len;
            if (selectIndex > len)
                selectIndex = len;
        }

        private void UpdatePixelPositions()
        {
            if (keepPixelColumn)
                return;
            cursorPixelPos = PixelOf(cursorIndex);
            selectPixelPos = PixelOf(selectIndex);
        }

        private Vector2 PixelOf(int index)
        {
            return style.GetCursorPixelPosition(rect, content, index);
        }

        private int IndexAt(Vector2 point)
        {
            return style.GetCursorStringIndex(rect, content, point);
        }

        // Text changes.

        public bool DeleteSelection()
        {
            ClampToLength();
            if (cursorIndex == selectIndex)
                return false;
            int start = selectionStart;
            text = text.Remove(start, selectionEnd - start);
            cursorIndex = selectIndex = start;
            ClearCursorMemory();
            return true;
        }

        public void ReplaceSelection(string replacement)
        {
            DeleteSelection();
            text = text.Insert(cursorIndex, replacement);
            cursorIndex = selectIndex = cursorIndex + replacement.Length;
            ClearCursorMemory();
        }

        public void InsertChar(char ch)
        {
            ReplaceSelection(ch.ToString());
        }

        public bool DeleteForward()
        {
            if (HasSelection())
            {
                DeleteSelection();
                return true;
            }
            if (cursorIndex >= length)
                return false;
            text = text.Remove(cursorIndex, 1);
            return true;
        }

        public bool DeleteBackward()
        {
            if (HasSelection())
            {
                DeleteSelection();
                return true;
            }
            if (cursorIndex <= 0)
                return false;
            text = text.Remove(cursorIndex - 1, 1);
            cursorIndex = selectIndex = cursorIndex - 1;
            ClearCursorMemory();
            return true;
        }

        public bool DeleteWordBackward()
        {
            if (HasSelection())
            {
                DeleteSelection();
                return true;
            }
            int start = PreviousWordStart(cursorIndex);
            if (start == cursorIndex)
                return false;
            text = text.Remove(start, cursorIndex - start);
            cursorIndex = selectIndex = start;
            return true;
        }

        public bool DeleteWordForward()
        {
            if (HasSelection())
            {
                DeleteSelection();
                return true;
            }
            int end = NextWordStart(cursorIndex);
            if (cursorIndex >= length)
                return false;
            text = text.Remove(cursorIndex, end - cursorIndex);
            return true;
        }

        public bool Cut()
        {
            if (isPassword)
                return false;
            Copy();
            return DeleteSelection();
        }

        // A password never reaches the copy buffer.
        public void Copy()
        {
            if (!HasSelection() || isPassword)
                return;
            GUIUtility.systemCopyBuffer = SelectedText();
        }

        public bool Paste()
        {
            string pasted = GUIUtility.systemCopyBuffer;
            if (string.IsNullOrEmpty(pasted))
                return false;
            ReplaceSelection(pasted);
            return true;
        }

        public bool MoveSelectionToDropIndex()
        {
            if (dropIndex == -1)
                return false;
            int drop = Clamp(dropIndex, 0, length);
            string moved = SelectedText();
            text = text.Insert(drop, moved);
            if (drop < cursorIndex)
            {
                cursorIndex += moved.Length;
                selectIndex += moved.Length;
            }
            DeleteSelection();
            cursorIndex = selectIndex = drop;
            ClearCursorMemory();
            return true;
        }

        // Cursor moves: each collapses the selection.

        public void MoveLeft()
        {
            if (HasSelection())
                cursorIndex = selectIndex = selectionStart;
            else
            {
                cursorIndex = Math.Max(cursorIndex - 1, 0);
                selectIndex = cursorIndex;
            }
            ClearCursorMemory();
        }

        public void MoveRight()
        {
            ClearCursorMemory();
            if (HasSelection())
                cursorIndex = selectIndex = selectionEnd;
            else
            {
                cursorIndex = Math.Min(cursorIndex + 1, length);
                selectIndex = cursorIndex;
            }
        }

        public void MoveUp()
        {
            cursorIndex = selectIndex = selectionEnd;
            UpdatePixelPositions();
            cursorPixelPos.y -= 1;
            cursorIndex = selectIndex = IndexAt(cursorPixelPos);
            if (cursorIndex <= 0)
                ClearCursorMemory();
        }

        public void MoveDown()
        {
            cursorIndex = selectIndex = selectionStart;
            UpdatePixelPositions();
            cursorPixelPos.y += style.GetLineHeight() + 5;
            cursorIndex = selectIndex = IndexAt(cursorPixelPos);
            if (cursorIndex == length)
                ClearCursorMemory();
        }

        public void MoveLineStart()
        {
            int i = selectionStart;
            while (i > 0 && text[i - 1] != '\n')
                --i;
            cursorIndex = selectIndex = i;
        }

        public void MoveLineEnd()
        {
            int newline = NextNewline(selectionEnd);
            cursorIndex = selectIndex = newline < 0 ? length : newline;
        }

        public void MoveTextStart()
        {
            cursorIndex = selectIndex = 0;
        }

        public void MoveTextEnd()
        {
            cursorIndex = selectIndex = length;
        }

        public void MoveVisualLineStart()
        {
            cursorIndex = selectIndex = VisualLineStart(selectionStart);
        }

        public void MoveVisualLineEnd()
        {
            cursorIndex = selectIndex = VisualLineEnd(selectionEnd);
        }

        public void MoveWordLeft()
        {
            cursorIndex = selectionStart;
            cursorIndex = selectIndex = StartOfWordBefore(cursorIndex);
        }

        public void MoveWordRight()
        {
            cursorIndex = selectionEnd;
            cursorIndex = selectIndex = EndOfWordAfter(cursorIndex);
            ClearCursorMemory();
        }

        public void MoveParagraphForward()
        {
            cursorIndex = selectionEnd;
            if (cursorIndex < length)
                cursorIndex = selectIndex = NextNewlineOrLength(cursorIndex + 1);
        }

        public void MoveParagraphBackward()
        {
            cursorIndex = selectionStart;
            cursorIndex = selectIndex = cursorIndex < 2 ? 0 : LastNewline(cursorIndex - 2) + 1;
        }

        public void MoveToNextWordStart()
        {
            ClearCursorMemory();
            if (HasSelection())
                MoveRight();
            else
                cursorIndex = selectIndex = NextWordStart(cursorIndex);
        }

        public void MoveToPreviousWordStart()
        {
            ClearCursorMemory();
            if (HasSelection())
                MoveLeft();
            else
                cursorIndex = selectIndex = PreviousWordStart(cursorIndex);
        }

        // Selection: the cursor moves, the select index stays unless said otherwise.

        public void SelectLeft()
        {
            if (m_SelectionJustMade && selectIndex < cursorIndex)
                SwapIndices();
            m_SelectionJustMade = false;
            cursorIndex = Math.Max(cursorIndex - 1, 0);
        }

        public void SelectRight()
        {
            if (m_SelectionJustMade && cursorIndex < selectIndex)
                SwapIndices();
            m_SelectionJustMade = false;
            cursorIndex = Math.Min(cursorIndex + 1, length);
        }

        public void SelectUp()
        {
            UpdatePixelPositions();
            cursorPixelPos.y -= 1;
            cursorIndex = IndexAt(cursorPixelPos);
        }

        public void SelectDown()
        {
            UpdatePixelPositions();
            cursorPixelPos.y += style.GetLineHeight() + 5;
            cursorIndex = IndexAt(cursorPixelPos);
        }

        public void SelectTextStart()
        {
            cursorIndex = 0;
        }

        public void SelectTextEnd()
        {
            cursorIndex = length;
        }

        public void ExpandToVisualLineStart()
        {
            ClearCursorMemory();
            if (cursorIndex < selectIndex)
                cursorIndex = VisualLineStart(cursorIndex);
            else
            {
                int old = cursorIndex;
                cursorIndex = VisualLineStart(selectIndex);
                selectIndex = old;
            }
        }

        public void ExpandToVisualLineEnd()
        {
            ClearCursorMemory();
            if (selectIndex < cursorIndex)
                cursorIndex = VisualLineEnd(cursorIndex);
            else
            {
                int old = cursorIndex;
                cursorIndex = VisualLineEnd(selectIndex);
                selectIndex = old;
            }
        }

        public void SelectToVisualLineStart()
        {
            ClearCursorMemory();
            cursorIndex = VisualLineStart(cursorIndex);
        }

        public void SelectToVisualLineEnd()
        {
            cursorIndex = VisualLineEnd(cursorIndex);
        }

        // The cursor stops at the anchor rather than crossing it.
        public void SelectWordLeft()
        {
            ClearCursorMemory();
            int anchor = selectIndex;
            bool forward = anchor < cursorIndex;
            selectIndex = cursorIndex;
            MoveWordLeft();
            selectIndex = anchor;
            if (forward)
                cursorIndex = Math.Max(cursorIndex, anchor);
        }

        public void SelectWordRight()
        {
            ClearCursorMemory();
            int anchor = selectIndex;
            bool backward = cursorIndex < anchor;
            selectIndex = cursorIndex;
            MoveWordRight();
            selectIndex = anchor;
            if (backward)
                cursorIndex = Math.Min(cursorIndex, anchor);
        }

        public void SelectToPreviousWordStart()
        {
            ClearCursorMemory();
            cursorIndex = PreviousWordStart(cursorIndex);
        }

        public void SelectToNextWordStart()
        {
            ClearCursorMemory();
            cursorIndex = NextWordStart(cursorIndex);
        }

        public void SelectParagraphBackward()
        {
            ClearCursorMemory();
            if (cursorIndex < 2)
            {
                cursorIndex = selectIndex = 0;
                return;
            }
            int old = cursorIndex;
            cursorIndex = LastNewline(cursorIndex - 2) + 1;
            if (selectIndex < old && cursorIndex < selectIndex)
                cursorIndex = selectIndex;
        }

        public void SelectParagraphForward()
        {
            ClearCursorMemory();
            if (cursorIndex >= length)
                return;
            int old = cursorIndex;
            cursorIndex = NextNewlineOrLength(cursorIndex + 1);
            if (old < selectIndex && cursorIndex > selectIndex)
                cursorIndex = selectIndex;
        }

        public void SelectAll()
        {
            cursorIndex = 0;
            selectIndex = length;
            ClearCursorMemory();
        }

        public void SelectNone()
        {
            selectIndex = cursorIndex;
            ClearCursorMemory();
        }

        public void SelectCurrentWord()
        {
            ClearCursorMemory();
            selectIndex = cursorIndex;
            int len = length;
            if (len == 0)
                return;
            if (cursorIndex == len)
                --cursorIndex;
            if (selectIndex == len)
                --selectIndex;
            cursorIndex = EndOfClassRun(cursorIndex, 1);
            selectIndex = EndOfClassRun(selectIndex, -1);
            m_SelectionJustMade = true;
        }

        public void SelectCurrentParagraph()
        {
            ClearCursorMemory();
            if (cursorIndex < length)
                cursorIndex = ParagraphEnd(cursorIndex);
            if (selectIndex != 0)
                selectIndex = LastNewline(selectIndex - 1) + 1;
        }

        private void SwapIndices()
        {
            int old = selectIndex;
            selectIndex = cursorIndex;
            cursorIndex = old;
        }

        // Mouse placement and drags; points are in the field's coordinates.

        public void MoveCursorToPoint(Vector2 point)
        {
            selectIndex = IndexAt(point + scrollOffset);
            Event evt = Event.activeEvent;
            if (evt == null || (evt.m_Modifiers & (int)EventModifiers.Shift) == 0)
                cursorIndex = selectIndex;
            ClampIndices();
        }

        public void MoveDropIndexToPoint(Vector2 point)
        {
            dropIndex = IndexAt(point + scrollOffset);
            ClampIndices();
        }

        public bool IsPointInsideSelection(Vector2 point)
        {
            int index = IndexAt(point + scrollOffset);
            return index > selectionStart && index < selectionEnd;
        }

        public void BeginUnitDrag(bool byUnit)
        {
            dragByUnit = byUnit;
            dragOriginIndex = cursorIndex;
        }

        public void SetDragUnit(TextDragUnit unit)
        {
            dragUnit = unit;
        }

        public void DragSelectToPoint(Vector2 point)
        {
            int i = IndexAt(point + scrollOffset);
            int len = length;
            int origin = Clamp(dragOriginIndex, 0, len);
            if (!dragByUnit)
                cursorIndex = i;
            else if (dragUnit == TextDragUnit.Word)
            {
                if (i < origin)
                {
                    cursorIndex = EndOfClassRun(i, -1);
                    selectIndex = EndOfClassRun(origin, 1);
                }
                else
                {
                    if (i >= len)
                        i = len - 1;
                    cursorIndex = EndOfClassRun(i, 1);
                    selectIndex = EndOfClassRun(origin - 1, -1);
                }
            }
            else if (i < origin)
            {
                // Dragged before its origin: the selection keeps the origin's whole paragraph.
                cursorIndex = i <= 0 ? 0 : LastNewline(i - 2) + 1;
                selectIndex = origin >= len ? len : ParagraphEnd(Math.Max(origin, 0));
            }
            else
            {
                cursorIndex = i >= len ? len : ParagraphEnd(i + 1);
                selectIndex = LastNewline(origin - 2) + 1;
            }
            cursorIndex = Clamp(cursorIndex, 0, len);
            selectIndex = Clamp(selectIndex, 0, len);
        }

        // Keys.

        public bool HandleKeyEvent(Event evt)
        {
            InitKeyActions();
            int modifiers = evt.m_Modifiers;
            evt.m_Modifiers &= ~0x20;
            TextEditOperation operation;
            bool bound = s_KeyActions.TryGetValue(evt, out operation);
            if (bound)
                PerformOperation(operation);
            evt.m_Modifiers = modifiers;
            return bound;
        }

        // Whether the text changed.
        public bool PerformOperation(TextEditOperation operation)
        {
            switch (operation)
            {
            case TextEditOperation.MoveLeft: MoveLeft(); break;
            case TextEditOperation.MoveRight: MoveRight(); break;
            case TextEditOperation.MoveUp: MoveUp(); break;
            case TextEditOperation.MoveDown: MoveDown(); break;
            case TextEditOperation.MoveLineStart: MoveLineStart(); break;
            case TextEditOperation.MoveLineEnd: MoveLineEnd(); break;
            case TextEditOperation.MoveTextStart: MoveTextStart(); break;
            case TextEditOperation.MoveTextEnd: MoveTextEnd(); break;
            case TextEditOperation.MoveVisualLineStart: MoveVisualLineStart(); break;
            case TextEditOperation.MoveVisualLineEnd: MoveVisualLineEnd(); break;
            case TextEditOperation.MoveWordLeft: MoveWordLeft(); break;
            case TextEditOperation.MoveWordRight: MoveWordRight(); break;
            case TextEditOperation.MoveParagraphForward: MoveParagraphForward(); break;
            case TextEditOperation.MoveParagraphBackward: MoveParagraphBackward(); break;
            case TextEditOperation.MoveToNextWordStart: MoveToNextWordStart(); break;
            case TextEditOperation.MoveToPreviousWordStart: MoveToPreviousWordStart(); break;
            case TextEditOperation.SelectLeft: SelectLeft(); break;
            case TextEditOperation.SelectRight: SelectRight(); break;
            case TextEditOperation.SelectUp: SelectUp(); break;
            case TextEditOperation.SelectDown: SelectDown(); break;
            case TextEditOperation.SelectTextStart: SelectTextStart(); break;
            case TextEditOperation.SelectTextEnd: SelectTextEnd(); break;
            case TextEditOperation.ExpandToVisualLineStart: ExpandToVisualLineStart(); break;
            case TextEditOperation.ExpandToVisualLineEnd: ExpandToVisualLineEnd(); break;
            case TextEditOperation.SelectToVisualLineStart: SelectToVisualLineStart(); break;
            case TextEditOperation.SelectToVisualLineEnd: SelectToVisualLineEnd(); break;
            case TextEditOperation.SelectWordLeft: SelectWordLeft(); break;
            case TextEditOperation.SelectWordRight: SelectWordRight(); break;
            case TextEditOperation.SelectToPreviousWordStart: SelectToPreviousWordStart(); break;
            case TextEditOperation.SelectToNextWordStart: SelectToNextWordStart(); break;
            case TextEditOperation.SelectParagraphBackward: SelectParagraphBackward(); break;
            case TextEditOperation.SelectParagraphForward: SelectParagraphForward(); break;
            case TextEditOperation.DeleteForward: return DeleteForward();
            case TextEditOperation.DeleteBackward: return DeleteBackward();
            case TextEditOperation.DeleteWordBackward: return DeleteWordBackward();
            case TextEditOperation.DeleteWordForward: return DeleteWordForward();
            case TextEditOperation.Cut: return Cut();
            case TextEditOperation.Copy: Copy(); break;
            case TextEditOperation.Paste: return Paste();
            case TextEditOperation.SelectAll: SelectAll(); break;
            case TextEditOperation.SelectNone: SelectNone(); break;
            default:
                Debug.Log("No text-edit operation is assigned to " + operation);
                break;
            }
            return false;
        }

        // Key texts as the key-event parser reads them: '#' Shift, '^' Control, '&' Alt,
        // '%' Command. Both platform sets share thirteen texts, bound to other operations.
        private static readonly string[] s_CommonKeys = {
            "left", "right", "up", "down", "#left", "#right", "#up", "#down", "delete", "backspace", "#backspace"
        };
        private static readonly TextEditOperation[] s_CommonOperations = {
            TextEditOperation.MoveLeft, TextEditOperation.MoveRight, TextEditOperation.MoveUp, TextEditOperation.MoveDown,
            TextEditOperation.SelectLeft, TextEditOperation.SelectRight, TextEditOperation.SelectUp, TextEditOperation.SelectDown,
            TextEditOperation.DeleteForward, TextEditOperation.DeleteBackward, TextEditOperation.DeleteBackward
        };
        private static readonly string[] s_ControlKeys = {
            "home", "end", "^left", "^right", "^up", "^down", "&left", "&right", "^home", "^end",
            "#^home", "#^end", "#home", "#end", "#^up", "#^down", "#^left", "#^right", "#&up", "#&down",
            "#&left", "#&right", "#pgup", "#pgdown", "^a", "^x", "^c", "^v", "^d", "^h",
            "^b", "^f", "%a", "%e", "^delete", "^backspace"
        };
        private static readonly TextEditOperation[] s_ControlOperations = {
            TextEditOperation.MoveVisualLineStart, TextEditOperation.MoveVisualLineEnd, TextEditOperation.MoveWordLeft,
            TextEditOperation.MoveWordRight, TextEditOperation.MoveParagraphBackward, TextEditOperation.MoveParagraphForward,
            TextEditOperation.MoveVisualLineStart, TextEditOperation.MoveVisualLineEnd, TextEditOperation.MoveTextStart,
            TextEditOperation.MoveTextEnd, TextEditOperation.SelectTextStart, TextEditOperation.SelectTextEnd,
            TextEditOperation.ExpandToVisualLineStart, TextEditOperation.ExpandToVisualLineEnd,
            TextEditOperation.SelectParagraphBackward, TextEditOperation.SelectParagraphForward,
            TextEditOperation.SelectWordLeft, TextEditOperation.SelectWordRight,
            TextEditOperation.SelectParagraphBackward, TextEditOperation.SelectParagraphForward,
            TextEditOperation.ExpandToVisualLineStart, TextEditOperation.ExpandToVisualLineEnd,
            TextEditOperation.SelectTextStart, TextEditOperation.SelectTextEnd, TextEditOperation.SelectAll,
            TextEditOperation.Cut, TextEditOperation.Copy, TextEditOperation.Paste,
            TextEditOperation.DeleteForward, TextEditOperation.DeleteBackward, TextEditOperation.MoveLeft,
            TextEditOperation.MoveRight, TextEditOperation.MoveLineStart, TextEditOperation.MoveLineEnd,
            TextEditOperation.DeleteWordForward, TextEditOperation.DeleteWordBackward
        };
        private static readonly string[] s_CommandKeys = {
            "%left", "%right", "&left", "&right", "&up", "&down", "home", "end", "^home", "^end",
            "#home", "#end", "#^up", "#^down", "#^home", "#^end", "&delete", "&backspace", "%a", "%x",
            "%c", "%v", "#delete", "^insert", "#insert"
        };
        private static readonly TextEditOperation[] s_CommandOperations = {
            TextEditOperation.MoveVisualLineStart, TextEditOperation.MoveVisualLineEnd, TextEditOperation.MoveWordLeft,
            TextEditOperation.MoveWordRight, TextEditOperation.MoveParagraphBackward, TextEditOperation.MoveParagraphForward,
            TextEditOperation.MoveToPreviousWordStart, TextEditOperation.MoveToNextWordStart,
            TextEditOperation.MoveParagraphBackward, TextEditOperation.MoveParagraphForward,
            TextEditOperation.SelectToPreviousWordStart, TextEditOperation.SelectToNextWordStart,
            TextEditOperation.SelectParagraphBackward, TextEditOperation.SelectParagraphForward,
            TextEditOperation.SelectToVisualLineStart, TextEditOperation.SelectToVisualLineEnd,
            TextEditOperation.DeleteWordForward, TextEditOperation.DeleteWordBackward, TextEditOperation.SelectAll,
            TextEditOperation.Cut, TextEditOperation.Copy, TextEditOperation.Paste,
            TextEditOperation.Cut, TextEditOperation.Copy, TextEditOperation.Paste
        };

        private static void InitKeyActions()
        {
            if (s_KeyActions == null)
                BuildKeyActions((int)Application.platform);
        }

        // The command-key set serves the desktop platforms that have that key (codes 2, 5
        // and 7); every other platform, this player's among them, takes the control-key set.
        internal static void BuildKeyActions(int platform)
        {
            s_KeyActions = new Dictionary<Event, TextEditOperation>();
            MapKeys(s_CommonKeys, s_CommonOperations);
            if (platform == 2 || platform == 5 || platform == 7)
                MapKeys(s_CommandKeys, s_CommandOperations);
            else
                MapKeys(s_ControlKeys, s_ControlOperations);
        }

        // A later binding of an equal event replaces the earlier.
        private static void MapKeys(string[] keys, TextEditOperation[] operations)
        {
            for (int i = 0; i < keys.Length; ++i)
                s_KeyActions[Event.KeyEventFromString(keys[i])] = operations[i];
        }

        // Drawing: the text shown, with any pending input-method composition in place of the
        // selection, scrolled so the cursor stays visible.
        public void DrawWithCursor(string shown)
        {
            string remembered = content.text;
            string composition = Input.compositionString;
            if (string.IsNullOrEmpty(composition))
                content.text = shown;
            else
            {
                int before = Clamp(cursorIndex, 0, shown.Length);
                int after = Clamp(selectIndex, 0, shown.Length);
                content.text = shown.Substring(0, before) + composition + shown.Substring(after);
            }
            float lineHeight = style.GetLineHeight();
            cursorPixelPos = style.GetCursorPixelPosition(new Rect(0, 0, rect.width, rect.height), content, cursorIndex);
            Input.compositionCursorPos = cursorPixelPos + new Vector2(rect.x, rect.y + lineHeight);
            ScrollToCursor(lineHeight);

            style.contentOffset = -scrollOffset;
            style.clipOffset = scrollOffset;
            if (string.IsNullOrEmpty(composition))
                style.DrawWithTextSelection(rect, content, controlID, cursorIndex, selectIndex);
            else
                style.DrawWithTextSelection(rect, content, controlID, cursorIndex, cursorIndex + composition.Length, true);
            if (dropIndex != -1)
                style.DrawCursor(rect, content, controlID, dropIndex);
            style.contentOffset = Vector2.zero;
            style.clipOffset = Vector2.zero;
            content.text = remembered;
        }

        private void ScrollToCursor(float lineHeight)
        {
            EdgeOffsets padding = style.padding;
            Rect visible = padding.Remove(rect);
            Vector2 size = style.CalcSize(content);
            if (size.x < visible.width)
                scrollOffset.x = 0;
            else
            {
                if (scrollOffset.x + visible.width < cursorPixelPos.x + 1)
                    scrollOffset.x = cursorPixelPos.x - visible.width;
                if (cursorPixelPos.x < scrollOffset.x + padding.left)
                    scrollOffset.x = cursorPixelPos.x - padding.left;
            }
            if (size.y < visible.height)
                scrollOffset.y = 0;
            else
            {
                if (scrollOffset.y + visible.height + padding.top < cursorPixelPos.y + lineHeight)
                    scrollOffset.y = cursorPixelPos.y - visible.height - padding.top + lineHeight;
                if (cursorPixelPos.y < scrollOffset.y + padding.top)
                    scrollOffset.y = cursorPixelPos.y - padding.top;
            }
            if (scrollOffset.y > 0 && size.y - scrollOffset.y < visible.height)
                scrollOffset.y = size.y - visible.height - padding.top - padding.bottom;
            scrollOffset.y = Math.Max(scrollOffset.y, 0);
        }

        // Character classes and boundaries.

        public static bool IsWordChar(char ch)
        {
            return char.IsLetter(ch) || char.IsDigit(ch) || ch == '\'';
        }

        private static CharClass ClassifyChar(char ch)
        {
            if (char.IsWhiteSpace(ch))
                return CharClass.Space;
            return IsWordChar(ch) ? CharClass.Word : CharClass.Other;
        }

        public int EndOfWordAfter(int i)
        {
            string t = text;
            while (i < t.Length && !IsWordChar(t[i]))
                ++i;
            while (i < t.Length && IsWordChar(t[i]))
                ++i;
            return i;
        }

        public int StartOfWordBefore(int i)
        {
            string t = text;
            int j = Math.Min(i, t.Length) - 1;
            while (j >= 0 && !IsWordChar(t[j]))
                --j;
            while (j >= 0 && IsWordChar(t[j]))
                --j;
            return j + 1;
        }

        // The first index past the run of characters of text[i]'s class in the direction
        // (forward), or the run's first index (backward).
        private int EndOfClassRun(int i, int direction)
        {
            string t = text;
            if (i < 0)
                return 0;
            if (i >= t.Length)
                return i;
            CharClass run = ClassifyChar(t[i]);
            while (true)
            {
                i += direction;
                if (i < 0)
                    return 0;
                if (i >= t.Length)
                    return t.Length;
                if (ClassifyChar(t[i]) != run)
                    return direction > 0 ? i : i + 1;
            }
        }

        public int NextWordStart(int i)
        {
            string t = text;
            if (i >= t.Length)
                return i;
            char ch = t[i];
            if (char.IsWhiteSpace(ch))
            {
                if (ch == '\t' || ch == '\n')
                    return i + 1;
            }
            else
            {
                CharClass run = ClassifyChar(ch);
                while (i < t.Length && ClassifyChar(t[i]) == run)
                    ++i;
            }
            if (i < t.Length && t[i] == ' ')
            {
                while (i < t.Length && char.IsWhiteSpace(t[i]))
                    ++i;
            }
            return i;
        }

        public int PreviousWordStart(int i)
        {
            string t = text;
            if (i <= 0)
                return 0;
            i = Math.Min(i, t.Length) - 1;
            while (i > 0 && t[i] == ' ')
                --i;
            if (!char.IsWhiteSpace(t[i]))
            {
                CharClass run = ClassifyChar(t[i]);
                while (i > 0 && ClassifyChar(t[i - 1]) == run)
                    --i;
            }
            return i;
        }

        private int VisualLineStart(int i)
        {
            return IndexAt(new Vector2(0, PixelOf(i).y));
        }

        private int VisualLineEnd(int i)
        {
            Vector2 pixel = PixelOf(i);
            return IndexAt(new Vector2(pixel.x + 5000, pixel.y));
        }

        // Lines and paragraphs end at newlines only.

        private int NextNewline(int from)
        {
            string t = text;
            for (int i = Math.Max(from, 0); i < t.Length; ++i)
            {
                if (t[i] == '\n')
                    return i;
            }
            return -1;
        }

        private int NextNewlineOrLength(int from)
        {
            int newline = NextNewline(from);
            return newline < 0 ? length : newline;
        }

        // One past the next newline at or after from, else the length.
        private int ParagraphEnd(int from)
        {
            int newline = NextNewline(from);
            return newline < 0 ? length : newline + 1;
        }

        private int LastNewline(int atOrBefore)
        {
            string t = text;
            for (int i = Math.Min(atOrBefore, t.Length - 1); i >= 0; --i)
            {
                if (t[i] == '\n')
                    return i;
            }
            return -1;
        }
    }
}
