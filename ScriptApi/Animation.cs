using System.Collections;
using System.Runtime.CompilerServices;

namespace CorvidEngine
{
    public sealed class Animation : Behaviour, IEnumerable
    {
        private const int kDefaultPlayMode = 0;

        public bool Play()
        {
            return Play(kDefaultPlayMode);
        }

        public bool Play(int mode)
        {
            return PlayDefaultAnimation(mode);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool PlayDefaultAnimation(int mode);

        public IEnumerator GetEnumerator()
        {
            return new StateEnumerator(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern int GetStateCount();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern AnimationState GetStateAtIndex(int index);

        // Steps over the animation's states by index. The count is asked at every step,
        // so states added while iterating are visited too.
        private sealed class StateEnumerator : IEnumerator
        {
            private Animation m_Outer;
            private int m_CurrentIndex = -1;

            internal StateEnumerator(Animation outer)
            {
                m_Outer = outer;
            }

            public object Current
            {
                get { return m_Outer.GetStateAtIndex(m_CurrentIndex); }
            }

            public bool MoveNext()
            {
                int count = m_Outer.GetStateCount();
                m_CurrentIndex++;
                return m_CurrentIndex < count;
            }

            public void Reset()
            {
                m_CurrentIndex = -1;
            }
        }
    }
}
