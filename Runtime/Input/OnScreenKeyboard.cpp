/*
 * Owns the records of the open keyboards in a list ordered by opening. Opening copies the request
 * to the heap and closing frees that copy, while an atomic counter tracks how many are open
 * without a look at the list.
 */
#include "Runtime/Input/OnScreenKeyboard.h"

#include <algorithm>
#include <atomic>
#include <vector>

namespace
{
    // Oldest first; the last one is in front.
    std::vector<OnScreenKeyboard*>& OpenKeyboards()
    {
        static std::vector<OnScreenKeyboard*> keyboards;
        return keyboards;
    }

    std::atomic<int> s_OpenCount{0};
}

OnScreenKeyboard* OpenOnScreenKeyboard(const OnScreenKeyboard& request)
{
    OnScreenKeyboard* keyboard = new OnScreenKeyboard(request);
    // Whatever text and done the request carried are replaced.
    keyboard->text = request.openedText;
    keyboard->done = false;
    OpenKeyboards().push_back(keyboard);
    s_OpenCount.fetch_add(1, std::memory_order_relaxed);
    return keyboard;
}

// Takes a pointer from OpenOnScreenKeyboard, once; it dangles afterwards.
void CloseOnScreenKeyboard(OnScreenKeyboard* keyboard)
{
    std::vector<OnScreenKeyboard*>& keyboards = OpenKeyboards();
    keyboards.erase(std::remove(keyboards.begin(), keyboards.end(), keyboard), keyboards.end());
    delete keyboard;
    s_OpenCount.fetch_sub(1, std::memory_order_relaxed);
}

OnScreenKeyboard* GetFrontOnScreenKeyboard()
{
    std::vector<OnScreenKeyboard*>& keyboards = OpenKeyboards();
    return keyboards.empty() ? nullptr : keyboards.back();
}

int GetOpenOnScreenKeyboardCount()
{
    return s_OpenCount.load(std::memory_order_relaxed);
}
