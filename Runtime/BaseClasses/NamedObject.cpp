#include "Runtime/BaseClasses/NamedObject.h"
#include <cstring>

CORVID_IMPLEMENT_ABSTRACT_CLASS(NamedObject)

void NamedObject::SetName(const char* name)
{
    if (name == nullptr)
        name = "";
    if (strcmp(m_Name.c_str(), name) != 0)
        m_Name = name;
}
