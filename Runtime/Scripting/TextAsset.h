#pragma once
#include <string>
#include "Runtime/BaseClasses/NamedObject.h"

// A block of text or bytes from the data files, read by scripts; also the base
// of the assets whose content is source text (scripts and shaders).
class TextAsset : public NamedObject
{
    CORVID_DECLARE_OBJECT_CLASS(TextAsset, NamedObject, kClassIDTextAsset)
    CORVID_DECLARE_TRANSFER()

    TextAsset(MemoryLabel label, CreationMode mode) : NamedObject(label, mode) {}

    // Text that scripts cannot take as a string (not UTF-8) keeps only its
    // bytes up to 126, unless keepBinary is set.
    virtual void SetScriptText(const std::string& text, bool keepBinary);
    // Shaders override this to also parse the text.
    virtual void SetScriptText(const std::string& text) { SetScriptText(text, false); }
    virtual const std::string& GetDeclaredName() const;

    const std::string& GetScript() const { return m_Script; }
    const std::string& GetPathName() const { return m_PathName; }

protected:
    std::string m_PathName;
    std::string m_Script;
};

// Whether the script runtime can make a string of the text: it must be valid UTF-8.
bool IsScriptingStringText(const std::string& text);
