#pragma once

// Native records whose managed holders were finalised. The runtime's finaliser thread
// only hands a record over; the main thread frees it, so freeing never races the
// main thread's own use of the services behind the record.
typedef void ReleaseRecordFunction(void* record);

// Any thread.
void QueueRecordRelease(ReleaseRecordFunction* release, void* record);
// Main thread, once a frame: frees what was handed over, in order.
void ReleaseQueuedRecords();
