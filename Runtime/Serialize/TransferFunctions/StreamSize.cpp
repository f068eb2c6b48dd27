/*
 * Adds up the size bounds of a type tree from its leaves to its root.
 */
#include "Runtime/Serialize/TransferFunctions/StreamSize.h"

StreamSize StreamSizeOfTypeTree(const TypeTree& tree)
{
    StreamSize size;
    if (tree.m_IsArray != 0)
    {
        // Only the count is sure to be there.
        size.minimum = 4;
        // The maximum stays 0 and means nothing from here up, since one variable part makes every
        // enclosing node variable.
        size.isFixed = false;
    }
    else if (tree.m_Children.empty())
        size.minimum = size.maximum = tree.m_ByteSize > 0 ? size_t(tree.m_ByteSize) : 0;
    else
    {
        for (const TypeTree& child : tree.m_Children)
        {
            const StreamSize part = StreamSizeOfTypeTree(child);
            size.minimum += part.minimum;
            size.maximum += part.maximum;
            size.isFixed = size.isFixed && part.isFixed;
        }
    }
    // Padding depends on where the value ends, so only the maximum grows: a padded 1-byte field
    // takes 1 to 4 bytes.
    if ((tree.m_MetaFlag & kMetaFollowedByPadding) != 0)
        size.maximum += 3;
    return size;
}
