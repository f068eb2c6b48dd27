#pragma once
#include <cstdint>

// Option bits of a transfer's options word.
enum TransferOptions : uint32_t
{
    kNoTransferOptions = 0,
    kTransferFileReferences = 0x1,      // references become (m_FileID, m_PathID) through the persistent manager
    kTransferTypeTreeIndices = 0x20,    // type trees leave nodes flagged kMetaNoTypeTreeIndex unnumbered
    kTransferLeaveOutLinks = 0x4000,    // classes skip their ownership links
    kTransferLoadingThread = 0x800000   // the read runs on the loading thread
};

// Meta flags passed with each field. Binary transfers ignore them.
enum TransferMetaFlags : int32_t
{
    kNoMetaFlags = 0,
    kMetaReferenceHalf = 0x1,           // the two halves of an object reference
    kMetaCollectedReference = 0x40,     // the ID collector follows this reference
    kMetaNoTypeTreeIndex = 0x1000,
    kMetaFollowedByPadding = 0x4000,    // set by the type-tree generator only
    kMetaContainsPadding = 0x8000,      // set by the type-tree generator only
    kMetaVectorLike = 0x200000          // set by the type-tree generator on vector and quaternion nodes
};
