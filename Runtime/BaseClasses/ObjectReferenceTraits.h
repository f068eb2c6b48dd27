#pragma once
#include <cstddef>
#include "Runtime/Serialize/SerializeTraits.h"

// How the transfer kinds see an object reference: m_FileID and m_PathID, which
// the remap transfer must visit.
template<class Reference>
struct ObjectReferenceSerializeTraits
{
    static const char* GetTypeString() { return Reference::GetTypeString(); }
    static constexpr bool kIsPlainRecord = false;
    static constexpr bool kMightContainReference = true;
    static constexpr bool kIsByteSized = false;
    static constexpr bool kIsVectorLike = false;

    template<class TransferFunction>
    static void Transfer(Reference& data, TransferFunction& transfer) { data.Transfer(transfer); }
};
