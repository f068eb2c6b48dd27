/*
 * Runs one worker thread that keeps a shared list of feeds filled. Add, Wake and Stop change the
 * list or the flags under the mutex and then signal; Run sleeps on the condition variable, copies
 * the list and works on the copy with the mutex released. The thread starts with the first Add,
 * and Stop returns it to the unstarted state, so a later Add starts it again.
 */
#include "Kits/Audio/StreamThread.h"

#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/ChannelFeed.h"

#include <algorithm>

namespace Audio
{
StreamThread::~StreamThread()
{
    Stop();
}

void StreamThread::Add(std::shared_ptr<ChannelFeed> feed)
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Feeds.push_back(std::move(feed));
        // Set even when the thread already runs, so Run takes a new copy of the list that includes
        // this feed.
        m_Woken = true;
        if (!m_Running)
        {
            m_Running = true;
            m_Quit = false;
            m_Thread.SetName("AudioStream");
            m_Thread.Start(&StreamThread::Entry, this);
        }
    }
    m_Wake.notify_one();
}

void StreamThread::Stop()
{
    std::vector<std::shared_ptr<ChannelFeed>> feeds;
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        if (!m_Running)
            return;
        m_Quit = true;
        feeds.swap(m_Feeds);
    }
    // The list was swapped out above, so the feeds are retired without holding m_Mutex.
    for (const std::shared_ptr<ChannelFeed>& feed : feeds)
        feed->Retire();
    m_Wake.notify_one();
    m_Thread.Join(true);
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Running = false;
}

void StreamThread::Wake()
{
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Woken = true;
    }
    m_Wake.notify_one();
}

void* StreamThread::Entry(void* self)
{
    RunKitThread([self] { static_cast<StreamThread*>(self)->Run(); });
    return nullptr;
}

void StreamThread::Run()
{
    std::vector<std::shared_ptr<ChannelFeed>> feeds;
    while (true)
    {
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // The flags hold a signal sent while the thread was busy in the rounds below; the wait
            // then returns at once.
            m_Wake.wait(lock, [&] { return m_Woken || m_Quit; });
            if (m_Quit)
                return;
            m_Woken = false;
            m_Feeds.erase(std::remove_if(m_Feeds.begin(), m_Feeds.end(),
                                         [](const std::shared_ptr<ChannelFeed>& feed) { return feed->IsRetired(); }),
                          m_Feeds.end());
            feeds = m_Feeds;
        }
        // Round by round, a step for each feed, until none has anything to do.
        bool busy = true;
        while (busy)
        {
            busy = false;
            for (const std::shared_ptr<ChannelFeed>& feed : feeds)
                busy = feed->Fill() || busy;
        }
        // Drops the copied references before sleeping, so that this thread's copy does not keep a
        // feed alive until the next wake.
        feeds.clear();
    }
}
}
