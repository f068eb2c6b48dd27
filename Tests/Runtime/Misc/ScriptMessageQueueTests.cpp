/*
 * Checks that the script message queue keeps its messages when several threads append during
 * drains, and that message arguments copy deeply. The threaded test gives each message a name made
 * of thread and index, captures what the drains print, and reads those names back to check count
 * and order. The argument test uses no queue.
 */
#include <gtest/gtest.h>
#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "Runtime/Misc/ScriptMessageQueue.h"

// Without a scene every target is missing, so a drain only prints: enough to
// see each message leave the queue exactly once, with no managed runtime.
TEST(ScriptMessageQueueThreads, AppendsFromManyThreadsDuringDrainsLoseNothingAndKeepOrder)
{
    const int kThreads = 4;
    const int kMessagesPerThread = 400;
    std::atomic<int> finished{0};
    testing::internal::CaptureStdout();
    std::vector<std::thread> plugins;
    for (int t = 0; t < kThreads; ++t)
    {
        // t is copied because the loop goes on changing it. finished can be a reference, as the
        // threads are joined before it goes out of scope.
        plugins.emplace_back([t, &finished] {
            for (int i = 0; i < kMessagesPerThread; ++i)
            {
                const std::string name = std::to_string(t) + "-" + std::to_string(i);
                QueueScriptMessage(name.c_str(), "Hear", "x");
            }
            ++finished;
        });
    }
    while (finished < kThreads)
        DispatchQueuedScriptMessages();
    for (std::thread& plugin : plugins)
        plugin.join();
    // The loop can end with messages still queued after its last drain. This drain, after the
    // joins, picks them up.
    DispatchQueuedScriptMessages();
    const std::string output = testing::internal::GetCapturedStdout();

    // Next index expected from each thread. Order is checked within a thread only, since messages
    // of different threads may mix freely.
    std::vector<int> next(kThreads, 0);
    std::istringstream lines(output);
    std::string line;
    int count = 0;
    while (std::getline(lines, line))
    {
        // "SendMessage: object 2-17 not found!" gives thread 2 and index 17.
        int thread = -1, index = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), "SendMessage: object %d-%d not found!", &thread, &index), 2) << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads) << line;
        EXPECT_EQ(index, next[thread]) << "thread " << thread << " out of order";
        next[thread] = index + 1;
        ++count;
    }
    // 4 * 400 = 1600 lines; a lost message lowers the count and a repeated one raises it.
    EXPECT_EQ(count, kThreads * kMessagesPerThread);
    EXPECT_EQ(GetScriptMessageQueue().GetCount(), 0u);
}

TEST(ScriptMessageArguments, CopiesAreDeepAndNullStaysNull)
{
    ScriptMessageArgument inner("inner");
    ScriptMessageArgument original;
    original.type = ScriptMessageArgument::kArray;
    original.array = {inner, ScriptMessageArgument(nullptr)};
    ScriptMessageArgument copy = original;
    copy.array[0] = ScriptMessageArgument("changed");
    EXPECT_STREQ(original.array[0].string.Get(), "inner");
    EXPECT_EQ(copy.array[1].string.Get(), nullptr);
    EXPECT_STREQ(copy.array[1].string.GetOrEmpty(), "");
    // An argument made from a string leaves its number fields at -1.
    EXPECT_EQ(inner.intValue, -1);
    EXPECT_EQ(inner.floatValue, -1.0F);
    EXPECT_EQ(inner.string.GetLength(), 5);

    const OwnedCString name("Target");
    const OwnedCString duplicate = name;
    EXPECT_STREQ(duplicate.Get(), "Target");
    // Equal text at different addresses: the copy has a buffer of its own.
    EXPECT_NE(duplicate.Get(), name.Get());
    const ScriptMessageArgument none;
    EXPECT_EQ(none.type, ScriptMessageArgument::kNone);
    EXPECT_EQ(none.string.Get(), nullptr);
    EXPECT_TRUE(none.array.empty());
}
