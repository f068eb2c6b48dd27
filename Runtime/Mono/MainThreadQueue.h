#pragma once

// Native work handed to the main thread by threads that must not do it themselves:
// the runtime's finaliser thread freeing the records of finalised holders, threads
// the runtime does not know reporting to scripts. Doing it on the main thread keeps
// it from racing the main thread's own use of the services behind it.
typedef void MainThreadWork(void* record);

// Any thread.
void QueueForMainThread(MainThreadWork* work, void* record);
// Main thread, once a frame: runs what was handed over, in order.
void RunQueuedMainThreadWork();
