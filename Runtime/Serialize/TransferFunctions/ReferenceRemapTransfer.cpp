/*
 * Keeps a stack of meta flags whose entries already include the flags of the entries below, so a
 * pop restores the outer field's flags without recomputing them.
 */
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"

ReferenceRemapTransfer::ReferenceRemapTransfer(GenerateIDFunctor& functor, uint32_t options, bool writeBack)
    : TransferBase(options), m_Functor(&functor), m_CurrentMetaFlags(0), m_WriteBack(writeBack)
{
    m_MetaFlags.reserve(4);
    m_MetaFlags.push_back(0);
}

void ReferenceRemapTransfer::PushMetaFlag(int32_t flags)
{
    // Pushing 0x1 inside a field with 0x40 gives 0x41.
    m_CurrentMetaFlags = flags | m_MetaFlags.back();
    m_MetaFlags.push_back(m_CurrentMetaFlags);
}

void ReferenceRemapTransfer::PopMetaFlag()
{
    // The bottom 0 entry stays whatever the calls do.
    if (m_MetaFlags.size() > 1)
        m_MetaFlags.pop_back();
    m_CurrentMetaFlags = m_MetaFlags.back();
}
