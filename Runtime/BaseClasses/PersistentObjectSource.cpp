/*
 * Keeps one unowned process-wide pointer; installing a source replaces the previous one without
 * deleting it.
 */
#include "Runtime/BaseClasses/PersistentObjectSource.h"

static PersistentObjectSource* s_PersistentObjectSource = nullptr;

void SetPersistentObjectSource(PersistentObjectSource* source)
{
    s_PersistentObjectSource = source;
}

PersistentObjectSource* GetPersistentObjectSource()
{
    return s_PersistentObjectSource;
}
