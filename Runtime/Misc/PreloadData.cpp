/*
 * Reads and writes a list of asset references, after the base class's own fields, through one
 * templated routine.
 */
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(PreloadData)
CORVID_IMPLEMENT_TRANSFER(PreloadData)

template<class TransferFunction>
void PreloadData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Assets, "m_Assets");
}
