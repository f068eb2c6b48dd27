#pragma once
#include <cstdint>

// The remapping function of the reference remap transfer: sees every object
// reference with the OR of the meta flags of its enclosing fields.
class GenerateIDFunctor
{
public:
    virtual ~GenerateIDFunctor() = default;
    virtual int32_t GenerateInstanceID(int32_t instanceID, int32_t metaFlags) = 0;
};
