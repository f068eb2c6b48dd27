/*
 * Stores, serializes and changes the name that asset classes inherit.
 */
#include "Runtime/BaseClasses/NamedObject.h"
#include <cstring>
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_ABSTRACT_CLASS(NamedObject)
CORVID_IMPLEMENT_TRANSFER(NamedObject)

template<class TransferFunction>
void NamedObject::Transfer(TransferFunction& transfer)
{
    // Base fields come first, which keeps the stored field order the same for each transfer kind.
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name", 1);
}

void NamedObject::SetName(const char* name)
{
    // strcmp needs a real string, so null counts as the empty name.
    if (name == nullptr)
        name = "";
    if (strcmp(m_Name.c_str(), name) != 0)
        m_Name = name;
}

// Assets in other source files call Super::Transfer.
CORVID_INSTANTIATE_TRANSFER(NamedObject)
