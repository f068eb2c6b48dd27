/*
 * Serializes a procedural material with its package inputs, and copies one in code.
 * ProceduralMaterial::Transfer hands over the base class part first, then its own fields; the
 * inputs go through SubstanceInput::Transfer, which in turn uses the value and enum item records.
 * Flags are rewritten in two places: an input's when it is read, the material's when it is cloned.
 */
#include "Runtime/Shaders/ProceduralMaterial.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

CORVID_IMPLEMENT_CLASS(ProceduralMaterial)
CORVID_IMPLEMENT_TRANSFER(ProceduralMaterial)

namespace
{
// An input just read is marked as loaded: bit 2 cleared, bit 3 set.
const uint32_t kInputReadClearedFlags = 0xC;
const uint32_t kInputReadSetFlags = 0x8;
// A clone drops bits 1 and 5 of its source and carries bits 3 and 7.
const uint32_t kCloneClearedFlags = 0xAA;
const uint32_t kCloneSetFlags = 0x88;
}

template<class TransferFunction>
void SubstanceValue::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(scalar[0], "scalar[0]");
    transfer.Transfer(scalar[1], "scalar[1]");
    transfer.Transfer(scalar[2], "scalar[2]");
    transfer.Transfer(scalar[3], "scalar[3]");
    transfer.Transfer(texture, "texture");
}

template<class TransferFunction>
void SubstanceEnumItem::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(value, "value");
    transfer.Transfer(text, "text");
}

template<class TransferFunction>
void SubstanceInput::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(group, "group");
    transfer.Transfer(type, "type");
    transfer.Transfer(value, "value");
    transfer.Transfer(internalType, "internalType");
    transfer.Transfer(internalIndex, "internalIndex");
    transfer.Transfer(internalIdentifier, "internalIdentifier");
    transfer.Transfer(minimum, "minimum");
    transfer.Transfer(maximum, "maximum");
    transfer.Transfer(step, "step");
    transfer.Transfer(flags, "flags");
    transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
    transfer.Transfer(enumValues, "enumValues");
    // Runs only while reading, so writing leaves the flags as they are. Stored flags of 0x5 become
    // 0x1 once bits 2 and 3 are cleared, then 0x9 with bit 3 set.
    if constexpr (TransferFunction::IsReading())
        flags = (flags & ~kInputReadClearedFlags) | kInputReadSetFlags;
}

template<class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SubstancePackage, "m_SubstancePackage");
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(m_Inputs, "m_Inputs");
    transfer.Transfer(m_Flags, "m_Flags");
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
}

ProceduralMaterial* ProceduralMaterial::Clone() const
{
    // The instance gets its ID and is finished before the fields are copied, so the copies replace
    // the defaults it was built with.
    ProceduralMaterial* clone = static_cast<ProceduralMaterial*>(AssignNewInstanceID(Produce(GetMemoryLabel(), kCreationModeNormal)));
    FinishCreationByCode(clone);
    clone->m_SubstancePackage = m_SubstancePackage;
    clone->m_Width = m_Width;
    clone->m_Height = m_Height;
    clone->m_Textures = m_Textures;
    clone->m_Inputs = m_Inputs;
    // Bits outside 0xAA pass through unchanged, and bits 3 and 7 end up set whatever the source
    // had: 0x23 becomes 0x01, then 0x89.
    clone->m_Flags = (m_Flags & ~kCloneClearedFlags) | kCloneSetFlags;
    return clone;
}
