/*
 * Produces field trees from objects, either a live one or a temporary made by the class's factory.
 * The object's own transfer code drives the generator, which fills the tree node by node. The
 * class variant wraps the object variant: it creates the instance, generates, destroys the
 * instance and then strips the pointers into it.
 */
#include "Runtime/Serialize/TypeTreeForClass.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/BaseClasses/ObjectDefines.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeGenerateTransfer.h"

namespace
{
void ClearDataPointers(TypeTree& node)
{
    node.m_DirectPtr = nullptr;
    for (TypeTree& child : node.m_Children)
        ClearDataPointers(child);
}
}

void GenerateTypeTree(Object& object, TypeTree& tree, uint32_t options)
{
    // The reset also empties the name, which the check after the transfer uses to tell whether a
    // root was opened.
    tree = TypeTree();
    const ClassInfo* info = FindClassInfo(object.GetClassID());
    // An unregistered class does not stop generation; the generator is given a size of 0.
    const size_t objectSize = info != nullptr ? info->size : 0;
    TypeTreeGenerateTransfer transfer(tree, options, &object, objectSize);
    object.TransferTypeTree(transfer);

    // A class without serialized fields opens no root field itself.
    if (tree.m_Name.empty())
    {
        transfer.BeginField("Base", object.QueryClassName(), &object, 0);
        transfer.EndField();
    }
}

bool GenerateTypeTreeForClass(ClassID classID, TypeTree& tree, uint32_t options)
{
    const ClassInfo* info = FindClassInfo(classID);
    // All refusals come before generation, which is what leaves the caller's tree untouched on
    // failure.
    if (info == nullptr || info->factory == nullptr || info->isAbstract)
        return false;
    Object* object = info->factory(kMemBaseObject, kCreationModeNormal);
    if (object == nullptr)
        return false;
    GenerateTypeTree(*object, tree, options);
    // The instance must outlive generation, because the transfer reads its fields by address.
    DestroyAndFreeObject(object);
    // They led into the temporary; the byte offsets still locate the fields.
    ClearDataPointers(tree);
    return true;
}
