#pragma once
#include <cstdint>
#include <string>

// A shader property name interned as one 32-bit index, so that sheets, passes and
// texture environments compare and look up integers only. The two top bits tag the
// built-in parameters: 01 vector, 10 matrix, 11 texture (the low 30 bits index the
// built-in table); 00 is a plain property numbered in order of first registration.
// -1 is "not initialised" and is never handed out.
struct FastPropertyName
{
    enum : uint32_t
    {
        kBuiltinVectorTag = 0x40000000u,
        kBuiltinMatrixTag = 0x80000000u,
        kBuiltinTextureTag = 0xC0000000u,
        kTagMask = 0xC0000000u,
        kIndexMask = 0x3FFFFFFFu
    };

    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Registers the name on first sight; any thread may register.
    void Init(const char* name);
    // Never null; "<noninit>" for -1 and for an index never handed out.
    const char* GetName() const;

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (uint32_t(index) & kTagMask) != 0; }
    bool IsBuiltinVector() const { return (uint32_t(index) & kTagMask) == kBuiltinVectorTag; }
    bool IsBuiltinMatrix() const { return (uint32_t(index) & kTagMask) == kBuiltinMatrixTag; }
    bool IsBuiltinTexture() const { return index != -1 && (uint32_t(index) & kTagMask) == kBuiltinTextureTag; }
    int BuiltinIndex() const { return int(uint32_t(index) & kIndexMask); }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }
    bool operator<(const FastPropertyName& other) const { return index < other.index; }

    // Stored as its name text: reading registers it.
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        std::string name;
        if (!TransferFunction::IsReading())
            name = GetName();
        transfer.Transfer(name, "name");
        if (TransferFunction::IsReading())
            Init(name.c_str());
    }
};

// Frees the built-in lookup tables (made again on the next look-up). Stored names stay
// with their indices, so names held in statics keep meaning what they meant.
void CleanupFastPropertyNames();
