#pragma once
#include <string>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/EditorExtension.h"

// Base of the assets: carries the serialized name.
class NamedObject : public EditorExtension
{
    CORVID_DECLARE_OBJECT_CLASS(NamedObject, EditorExtension, kClassIDNamedObject)
    CORVID_DECLARE_TRANSFER()

    // Names are accounted to the "STL" label.
    typedef std::basic_string<char, std::char_traits<char>, STLAllocator<char, kMemSTLIndex>> NameString;

    NamedObject(MemoryLabel label, CreationMode mode) : EditorExtension(label, mode) {}

    const char* GetName() const override { return m_Name.c_str(); }
    // Assigns only a different text.
    void SetName(const char* name) override;

protected:
    NameString m_Name;
};
