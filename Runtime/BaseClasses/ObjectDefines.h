#pragma once
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/Object.h"

// In a class body: the class's identity in the registry. The registered name is
// the unqualified class name, so classes in namespace Corvid register plain names.
// Leaves the access at public.
#define CORVID_DECLARE_OBJECT_CLASS(ThisClass, BaseClass, ClassIDValue) \
public: \
    typedef BaseClass Super; \
    static constexpr ClassID kClassID = ClassIDValue; \
    static const char* GetClassNameStatic() { return #ThisClass; } \
    static void RegisterClass(); \
    static Object* Produce(MemoryLabel label, CreationMode mode); \
    ClassID GetClassID() const override { return kClassID; }

// Registers the base first when it is not registered yet.
#define CORVID_IMPLEMENT_CLASS_REGISTRATION(ThisClass, isAbstract) \
    void ThisClass::RegisterClass() \
    { \
        if (!IsClassRegistered(Super::kClassID)) \
            Super::RegisterClass(); \
        RegisterClassInfo(kClassID, Super::kClassID, GetClassNameStatic(), sizeof(ThisClass), &ThisClass::Produce, isAbstract); \
    }

// In the class's source file, for a class that can be made by class ID.
#define CORVID_IMPLEMENT_CLASS(ThisClass) \
    Object* ThisClass::Produce(MemoryLabel label, CreationMode mode) { return CORVID_NEW(ThisClass, label)(label, mode); } \
    CORVID_IMPLEMENT_CLASS_REGISTRATION(ThisClass, false)

// Abstract classes are registered too; their factory answers null.
#define CORVID_IMPLEMENT_ABSTRACT_CLASS(ThisClass) \
    Object* ThisClass::Produce(MemoryLabel, CreationMode) { return nullptr; } \
    CORVID_IMPLEMENT_CLASS_REGISTRATION(ThisClass, true)

// In a class body: the one field-transfer template and the four transfer kinds
// that instantiate it.
#define CORVID_DECLARE_TRANSFER() \
public: \
    template<class TransferFunction> void Transfer(TransferFunction& transfer); \
    void TransferWrite(BinaryWriteTransfer& transfer) override; \
    void TransferRead(BinaryReadTransfer& transfer) override; \
    void TransferRemap(ReferenceRemapTransfer& transfer) override; \
    void TransferTypeTree(TypeTreeGenerateTransfer& transfer) override;

// In the class's source file, which includes
// "Runtime/Serialize/TransferFunctions/SerializeTransfer.h" and defines Transfer:
// each kind wraps the fields in the root field "Base" typed by the class name.
#define CORVID_IMPLEMENT_TRANSFER(ThisClass) CORVID_IMPLEMENT_TRANSFER_AS(ThisClass, ThisClass::GetClassNameStatic())

#define CORVID_IMPLEMENT_TRANSFER_AS(ThisClass, rootTypeName) \
    void ThisClass::TransferWrite(BinaryWriteTransfer& transfer) { transfer.TransferRoot(*this, rootTypeName); } \
    void ThisClass::TransferRead(BinaryReadTransfer& transfer) { transfer.TransferRoot(*this, rootTypeName); } \
    void ThisClass::TransferRemap(ReferenceRemapTransfer& transfer) { transfer.TransferRoot(*this, rootTypeName); } \
    void ThisClass::TransferTypeTree(TypeTreeGenerateTransfer& transfer) { transfer.TransferRoot(*this, rootTypeName); }

// After the Transfer definition, in a class whose subclasses live in other
// source files: they call Super::Transfer, so the four kinds must be emitted.
#define CORVID_INSTANTIATE_TRANSFER(ThisClass) \
    template void ThisClass::Transfer<BinaryWriteTransfer>(BinaryWriteTransfer&); \
    template void ThisClass::Transfer<BinaryReadTransfer>(BinaryReadTransfer&); \
    template void ThisClass::Transfer<ReferenceRemapTransfer>(ReferenceRemapTransfer&); \
    template void ThisClass::Transfer<TypeTreeGenerateTransfer>(TypeTreeGenerateTransfer&);
