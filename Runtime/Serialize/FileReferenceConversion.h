#pragma once
#include <cstdint>

// Object references in serialized files are (m_FileID, m_PathID) pairs; the
// persistent manager converts them for the file being read or written and
// installs its converters here. Without converters every reference is none.
struct FileReference
{
    int32_t fileID;
    int32_t pathID;
};

typedef FileReference InstanceIDToFileReferenceFunction(int32_t instanceID);
typedef int32_t FileReferenceToInstanceIDFunction(FileReference reference);

void SetFileReferenceConversion(InstanceIDToFileReferenceFunction* toFile, FileReferenceToInstanceIDFunction* toInstanceID);
// The installed pair, so a writer can put its own in place and restore them after.
void GetFileReferenceConversion(InstanceIDToFileReferenceFunction*& toFile, FileReferenceToInstanceIDFunction*& toInstanceID);
FileReference InstanceIDToFileReference(int32_t instanceID);
int32_t FileReferenceToInstanceID(FileReference reference);
