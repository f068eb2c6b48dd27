/*
 * Forwards conversions between instance IDs and file references to two installed functions, held
 * in file-wide pointers. Until they are installed, or after nulls are set, every conversion gives
 * none: {0, 0} or 0.
 */
#include "Runtime/Serialize/FileReferenceConversion.h"

static InstanceIDToFileReferenceFunction* s_ToFileReference = nullptr;
static FileReferenceToInstanceIDFunction* s_ToInstanceID = nullptr;

void SetFileReferenceConversion(InstanceIDToFileReferenceFunction* toFile, FileReferenceToInstanceIDFunction* toInstanceID)
{
    s_ToFileReference = toFile;
    s_ToInstanceID = toInstanceID;
}

void GetFileReferenceConversion(InstanceIDToFileReferenceFunction*& toFile, FileReferenceToInstanceIDFunction*& toInstanceID)
{
    toFile = s_ToFileReference;
    toInstanceID = s_ToInstanceID;
}

FileReference InstanceIDToFileReference(int32_t instanceID)
{
    // ID 0 is answered here, so the converter need not handle it.
    if (instanceID == 0 || s_ToFileReference == nullptr)
        return FileReference{0, 0};
    return s_ToFileReference(instanceID);
}

int32_t FileReferenceToInstanceID(FileReference reference)
{
    // A path ID of 0 names no object in any file.
    if (reference.pathID == 0 || s_ToInstanceID == nullptr)
        return 0;
    return s_ToInstanceID(reference);
}
