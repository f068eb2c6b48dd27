namespace CorvidEngine
{
    // The state of one scroll view, kept per control ID.
    public sealed class ScrollAreaState
    {
        public Rect position;
        // What the view shows, in content coordinates before scrolling.
        public Rect visibleRect;
        public Vector2 scrollPosition;
        // The next opening of the view takes scrollPosition instead of the caller's.
        public bool apply;
        public bool hasScrollTarget;
        public Rect scrollTarget;

        // Scrolls the least that brings target into view; a target wider than the view
        // ends with its left edge in view.
        public void ScrollToRect(Rect target)
        {
            hasScrollTarget = true;
            scrollTarget = target;
            Rect view = new Rect(visibleRect.x + scrollPosition.x, visibleRect.y + scrollPosition.y, visibleRect.width, visibleRect.height);
            if (view.x + view.width < scrollTarget.x + scrollTarget.width)
                scrollPosition.x += scrollTarget.x + scrollTarget.width - (view.x + view.width);
            if (scrollTarget.x < view.x)
                scrollPosition.x -= view.x - scrollTarget.x;
            if (view.y + view.height < scrollTarget.y + scrollTarget.height)
                scrollPosition.y += scrollTarget.y + scrollTarget.height - (view.y + view.height);
            if (scrollTarget.y < view.y)
                scrollPosition.y -= view.y - scrollTarget.y;
            apply = true;
            hasScrollTarget = false;
        }
    }
}
