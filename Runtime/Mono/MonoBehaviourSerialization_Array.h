#pragma once
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/MonoBehaviourSerializationCache.h"

// A one-dimensional array field, or a core-library list as its item array and count:
// an SInt32 count and the elements, as a native engine vector has them.
template<class TransferFunction>
void TransferScriptArrayField(TransferFunction& transfer, const ScriptFieldContext& context, const ScriptFieldLayout& field);
