#pragma once
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoIncludes.h"

#include "Runtime/BaseClasses/ObjectReferenceTraits.h"

#include <cstdint>
#include <string>

// A script field's reference in the form of an engine reference: the instance ID.
struct ScriptObjectReference
{
    int32_t instanceID;
    static const char* GetTypeString() { return "PPtr<$>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferObjectReference(instanceID); }
};
template<>
struct SerializeTraits<ScriptObjectReference> : ObjectReferenceSerializeTraits<ScriptObjectReference>
{
};

// The 32-bit colour as one word, r in the lowest byte.
struct ScriptColor32
{
    uint32_t rgba;
    static const char* GetTypeString() { return "ColorRGBA"; }
    static constexpr bool kSerializedPlainRecord = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferWithTypeString(rgba, "rgba", "UInt32"); }
};

struct ScriptBitField
{
    uint32_t m_Bits;
    static const char* GetTypeString() { return "BitField"; }
    static constexpr bool kSerializedPlainRecord = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferWithTypeString(m_Bits, "m_Bits", "UInt32"); }
};

// The state of one walk over one managed object at one class level. The instance is
// null only while a type tree describes array elements from their class alone.
struct ScriptFieldContext
{
    MonoObject* instance;
    MonoClass* klass;
    bool serializePrivate;
    const CommonScriptingClasses* commonClasses;
    int depth;
    // While reading: how many more array elements the component may create; null otherwise.
    int64_t* elementBudget = nullptr;
};

// Meta flags of every script field; bools and bytes add 0x100.
enum
{
    kScriptFieldMetaFlags = 0x800,
    kScriptByteFieldMetaFlags = 0x900
};

// The fields of a script instance after its component's native fields: the same
// selection and order in every transfer kind, so the written bytes are what the
// reader consumes and what the type tree describes.
template<class TransferFunction>
void TransferScriptInstance(TransferFunction& transfer, MonoObject* instance, MonoClass* scriptClass);
// False when a reference walk over the class's fields has nothing to visit or do.
bool ScriptFieldsNeedRemap(MonoClass* scriptClass);

// Returns false when the level ended early at the depth limit.
template<class TransferFunction>
bool TransferScriptFields(const ScriptFieldContext& context, TransferFunction& transfer);

bool HasSerializePrivateVariables(MonoClass* klass, const CommonScriptingClasses& common);
// Serializable, and from one of the loaded script modules rather than the core library.
bool IsNestableScriptClass(MonoClass* klass);
// "PPtr<$" + the class's simple name + ">"; "PPtr<$>" without a class.
std::string MakeScriptPPtrTypeName(MonoClass* klass);
// A new object of the class with its parameterless constructor run (an exception is logged).
MonoObject* NewScriptFieldObject(MonoClass* klass);
MonoObject* GetObjectField(MonoObject* owner, MonoClassField* field);
void SetObjectField(MonoObject* owner, MonoClassField* field, MonoObject* value);
// The engine object a read reference names, when it is an instance of the field's class;
// else null, with one error naming the field.
MonoObject* ScriptReferenceToObject(int32_t instanceID, MonoClass* fieldClass, const char* fieldName, uint32_t options);
int32_t ScriptObjectInstanceID(MonoObject* object);
