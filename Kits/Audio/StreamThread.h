#pragma once
#include "Runtime/Threads/Thread.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Audio
{
class ChannelFeed;

// The kit thread that decodes streams and compressed samples ahead into their channels'
// feeds and calls the readers of user streams. Started with the first feed.
class StreamThread
{
public:
    ~StreamThread();
    void Add(std::shared_ptr<ChannelFeed> feed);
    // Retires every feed and joins the thread.
    void Stop();
    // A feed wants frames, or gave some up.
    void Wake();

private:
    static void* Entry(void* self);
    void Run();

    Thread m_Thread;
    bool m_Running = false;
    std::mutex m_Mutex;
    std::condition_variable m_Wake;
    bool m_Woken = false;
    bool m_Quit = false;
    std::vector<std::shared_ptr<ChannelFeed>> m_Feeds;
};
}
