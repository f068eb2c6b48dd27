/*
 * Edits an engine object's stored fields by way of its serialized bytes. Read writes the object to
 * memory and ValueReader splits the bytes into a tree of values that follows the type tree; Set
 * finds a value by its dotted name and ValueSetter converts the scene value into it; Apply turns
 * the tree back into bytes with WriteValue and lets the object read them. Read must succeed before
 * Set or Apply is called, and the object does not change until Apply. The values point to type
 * tree nodes, so the tree must outlive them.
 */
#include "Tools/ContentBuilder/StoredFields.h"
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TransferFunctions/BinaryReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/BinaryWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeGenerateTransfer.h"
#include "Tools/ContentBuilder/ContentText.h"

namespace
{
// Used for the type tree, the writing and the reading alike. The three must agree, or the bytes
// would not follow the tree that is used to split them.
const uint32_t kEditOptions = kTransferLeaveOutLinks;

// A string is a node with one array child. It has to be recognised before the general cases, which
// would take it for a record with one member.
bool IsStringNode(const TypeTree& node)
{
    return node.m_Type == "string" && node.m_Children.size() == 1 && node.m_Children.front().m_IsArray;
}

// Recognised by the type name's prefix and its two children, which SetReference fills by position.
bool IsReferenceNode(const TypeTree& node)
{
    return node.m_Type.rfind("PPtr<", 0) == 0 && node.m_Children.size() == 2;
}

// Cuts off the five characters "PPtr<" and the closing ">": "PPtr<Texture2D>" has 15 characters,
// so 9 are taken from position 5, giving "Texture2D".
std::string ReferencedClassName(const TypeTree& node)
{
    std::string name = node.m_Type.substr(5, node.m_Type.size() - 6);
    // Script-backed classes are named with a leading '$'.
    if (!name.empty() && name[0] == '$')
        name.erase(0, 1);
    return name;
}

// Rounds up to a multiple of four: 5 becomes 8, and 8 stays 8, so aligning twice in a row does no
// harm.
size_t Aligned(size_t position)
{
    return (position + 3) & ~size_t(3);
}

// Bytes <-> values along the tree, as the write transfer lays them out.
class ValueReader
{
public:
    // Keeps a reference to the bytes, which must outlive the reader. The position moves forward
    // only, so one reader serves one pass.
    explicit ValueReader(const std::vector<uint8_t>& bytes) : m_Bytes(bytes) {}

    // Reads one node and, by recursion, all below it. False means that the bytes ran out or the
    // tree has an unexpected shape; the value may then be partly filled.
    bool Read(const TypeTree& node, StoredFields::Value& value)
    {
        value.node = &node;
        if (IsStringNode(node))
        {
            if (!ReadBytes(value.bytes, 1))
                return false;
            // The string's array child is not visited by a recursive call, so its padding flag is
            // handled here; the string node's own flag follows at the end.
            if ((node.m_Children.front().m_MetaFlag & kMetaFollowedByPadding) != 0)
                m_Position = Aligned(m_Position);
        }
        else if (node.m_IsArray)
        {
            // An array node has two children, the count and the element; the second describes
            // every item.
            if (node.m_Children.size() != 2)
                return false;
            const TypeTree& element = node.m_Children.back();
            // Single-byte elements stay together as raw bytes instead of one value per byte. The
            // flag tells WriteValue and SetArray which container is in use.
            if (element.m_Children.empty() && element.m_ByteSize == 1)
            {
                value.isByteArray = true;
                if (!ReadBytes(value.bytes, 1))
                    return false;
            }
            else
            {
                int32_t count;
                // An element without a fixed size counts as at least one byte. This bounds the
                // count by the bytes that remain before the items are allocated.
                if (!ReadCount(count, element.m_ByteSize > 0 ? size_t(element.m_ByteSize) : 1))
                    return false;
                value.items.resize(size_t(count));
                for (StoredFields::Value& item : value.items)
                    if (!Read(element, item))
                        return false;
            }
        }
        else if (node.m_Children.empty())
        {
            if (node.m_ByteSize < 0 || size_t(node.m_ByteSize) > m_Bytes.size() - m_Position)
                return false;
            value.bytes.assign(m_Bytes.begin() + long(m_Position), m_Bytes.begin() + long(m_Position) + node.m_ByteSize);
            m_Position += size_t(node.m_ByteSize);
        }
        else
        {
            // Items are kept in the order of the node's children, so an item's index is also its
            // child's index.
            value.items.resize(node.m_Children.size());
            size_t i = 0;
            for (const TypeTree& child : node.m_Children)
                if (!Read(child, value.items[i++]))
                    return false;
        }
        if ((node.m_MetaFlag & kMetaFollowedByPadding) != 0)
            m_Position = Aligned(m_Position);
        return true;
    }

    // Lets the caller check that the whole stream was used up.
    size_t Position() const { return m_Position; }

private:
    // Reads the count and checks that so many elements can still follow: 10 elements of 4 bytes
    // need 40 bytes left. The product is taken in 64 bits so that a large count cannot wrap round
    // and pass.
    bool ReadCount(int32_t& count, size_t minimumElementSize)
    {
        if (sizeof(count) > m_Bytes.size() - m_Position)
            return false;
        memcpy(&count, m_Bytes.data() + m_Position, sizeof(count));
        m_Position += sizeof(count);
        return count >= 0 && uint64_t(count) * minimumElementSize <= m_Bytes.size() - m_Position;
    }

    // The position moves by the count alone, which is right for elements of one byte, the size
    // both callers pass.
    bool ReadBytes(std::vector<uint8_t>& bytes, size_t elementSize)
    {
        int32_t count;
        if (!ReadCount(count, elementSize))
            return false;
        bytes.assign(m_Bytes.begin() + long(m_Position), m_Bytes.begin() + long(m_Position) + count);
        m_Position += size_t(count);
        return true;
    }

    const std::vector<uint8_t>& m_Bytes;
    size_t m_Position = 0;
};

// The mirror of ValueReader::Read: counts, order and padding must match it branch by branch, or
// the object would read shifted fields.
void WriteValue(const StoredFields::Value& value, std::vector<uint8_t>& out)
{
    const TypeTree& node = *value.node;
    auto writeCount = [&out](size_t count) {
        const int32_t stored = int32_t(count);
        out.insert(out.end(), reinterpret_cast<const uint8_t*>(&stored), reinterpret_cast<const uint8_t*>(&stored) + 4);
    };
    // Padding is measured from the start of out, so out must begin with the object's first byte. A
    // padded string "abc" takes a count of 4 bytes, 3 letters and 1 zero byte.
    auto align = [&out]() { out.resize(Aligned(out.size()), 0); };
    if (IsStringNode(node))
    {
        writeCount(value.bytes.size());
        out.insert(out.end(), value.bytes.begin(), value.bytes.end());
        if ((node.m_Children.front().m_MetaFlag & kMetaFollowedByPadding) != 0)
            align();
    }
    else if (node.m_IsArray)
    {
        // One of the two containers is empty, so the inserts below write either the raw bytes or
        // the items, and the count has to come from the one in use.
        writeCount(value.isByteArray ? value.bytes.size() : value.items.size());
        out.insert(out.end(), value.bytes.begin(), value.bytes.end());
        for (const StoredFields::Value& item : value.items)
            WriteValue(item, out);
    }
    else if (node.m_Children.empty())
        out.insert(out.end(), value.bytes.begin(), value.bytes.end());
    else
        for (const StoredFields::Value& item : value.items)
            WriteValue(item, out);
    if ((node.m_MetaFlag & kMetaFollowedByPadding) != 0)
        align();
}

// Quoted text is shown in double quotes and words in single ones, so a message can tell "5" from
// '5'.
std::string Shown(const SceneValue& value)
{
    switch (value.kind)
    {
    case SceneValue::kTuple: return "a vector";
    case SceneValue::kList: return "an array";
    case SceneValue::kRecord: return "a record";
    case SceneValue::kReference: return "@" + value.text;
    case SceneValue::kText: return "\"" + value.text + "\"";
    default: return "'" + value.text + "'";
    }
}

std::string Expected(const std::string& what, const SceneValue& value)
{
    return "expected " + what + ", not " + Shown(value);
}

bool IsNull(const SceneValue& value)
{
    return value.kind == SceneValue::kWord && value.text == "null";
}

// Decides the range SetLeaf allows; a char counts as unsigned, so one byte of it takes 0 to 255.
bool IsUnsignedType(const std::string& type)
{
    return type.rfind("UInt", 0) == 0 || type.rfind("unsigned", 0) == 0 || type == "char";
}

// Sizes the bytes to T, so the caller must choose a T as wide as the leaf is in the tree.
template<class T>
void Store(const T& number, std::vector<uint8_t>& bytes)
{
    bytes.resize(sizeof(T));
    memcpy(bytes.data(), &number, sizeof(T));
}

// Sets values from scene values along the tree.
class ValueSetter
{
public:
    explicit ValueSetter(const StoredReferenceResolver& resolve) : m_Resolve(resolve) {}

    // The order of the tests matters: strings and references have children too and would otherwise
    // be set as records. The target must already have its node and its items, which come from Read
    // or from MakeDefault.
    std::string Set(StoredFields::Value& target, const SceneValue& value)
    {
        const TypeTree& node = *target.node;
        if (IsStringNode(node))
        {
            if (value.kind != SceneValue::kText)
                return Expected("quoted text", value);
            target.bytes.assign(value.text.begin(), value.text.end());
            return std::string();
        }
        if (IsReferenceNode(node))
            return SetReference(target, value);
        if (node.m_IsArray)
            return SetArray(target, value);
        if (node.m_Children.empty())
            return SetLeaf(target, value);
        return SetRecord(target, value);
    }

private:
    std::string SetLeaf(StoredFields::Value& target, const SceneValue& value)
    {
        const TypeTree& node = *target.node;
        if (value.kind != SceneValue::kWord)
            return Expected(node.m_Type == "bool" ? "true or false" : "a number", value);
        if (node.m_Type == "bool")
        {
            bool flag;
            if (!ParseContentBool(value.text, flag))
                return Expected("true or false", value);
            Store(uint8_t(flag ? 1 : 0), target.bytes);
            return std::string();
        }
        if (node.m_Type == "float" || node.m_Type == "double")
        {
            double number;
            if (!ParseContentFloat(value.text, number))
                return Expected("a number", value);
            float single;
            if (node.m_Type == "double")
                Store(number, target.bytes);
            else if (!ParseContentFloat32(value.text, single))
                return "'" + value.text + "' is beyond the range of a float";
            else
                Store(single, target.bytes);
            return std::string();
        }
        long long number;
        if (!ParseContentInteger(value.text, number))
            return Expected("a whole number", value);
        // One signed byte takes -128 to 127 and one unsigned byte 0 to 255. Eight bytes are
        // handled apart because a shift by 64 is undefined; there a signed field takes any parsed
        // number and an unsigned one any that is not negative.
        const int size = node.m_ByteSize;
        const bool isUnsigned = IsUnsignedType(node.m_Type);
        const int bits = size * 8;
        const bool fits = size == 8 ? (!isUnsigned || number >= 0)
            : isUnsigned ? number >= 0 && number < (1LL << bits)
                         : number >= -(1LL << (bits - 1)) && number < (1LL << (bits - 1));
        if (size < 1 || size > 8 || !fits)
            return "'" + value.text + "' does not fit a " + node.m_Type;
        target.bytes.resize(size_t(size));
        // Copies the low bytes of the number, which come first on a little-endian machine.
        memcpy(target.bytes.data(), &number, size_t(size));
        return std::string();
    }

    std::string SetReference(StoredFields::Value& target, const SceneValue& value)
    {
        // The word null keeps this starting value and so clears the reference without asking the
        // resolver.
        InstanceID instanceID = kInstanceIDNone;
        if (!IsNull(value))
        {
            if (value.kind != SceneValue::kReference)
                return Expected("@NAME, @asset:NAME, @builtin:NAME or null", value);
            std::string problem;
            // The resolver gets the class name from the node's type, and kInstanceIDNone from it
            // means failure, with the reason in problem.
            instanceID = m_Resolve(value.text, ReferencedClassName(*target.node), problem);
            if (instanceID == kInstanceIDNone)
                return problem;
        }
        // The instance ID goes into the first child and zero into the second, so nothing of the
        // earlier reference remains.
        Store(int32_t(instanceID), target.items[0].bytes);
        Store(int32_t(0), target.items[1].bytes);
        return std::string();
    }

    std::string SetArray(StoredFields::Value& target, const SceneValue& value)
    {
        if (value.kind != SceneValue::kList)
            return Expected("[ values ]", value);
        const TypeTree& element = target.node->m_Children.back();
        // The new contents are built aside and replace the old ones as a whole, so the length may
        // change, and a bad element leaves the array as it was.
        std::vector<StoredFields::Value> items(value.items.size());
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i < items.size(); ++i)
        {
            items[i].node = &element;
            // Comes before Set because a record changes only the members it names and looks them
            // up among existing items; the others stay zero.
            MakeDefault(items[i]);
            const std::string problem = Set(items[i], value.items[i]);
            if (!problem.empty())
                return "element " + std::to_string(i) + ": " + problem;
            // Each element is then a leaf of one byte: [ 1 2 3 ] adds three bytes, and no items
            // are kept.
            if (target.isByteArray)
                bytes.insert(bytes.end(), items[i].bytes.begin(), items[i].bytes.end());
        }
        if (target.isByteArray)
            target.bytes = bytes;
        else
            target.items = std::move(items);
        return std::string();
    }

    std::string SetRecord(StoredFields::Value& target, const SceneValue& value)
    {
        // A vector sets the number leaves in order, and a record sets the members it names and
        // leaves the others alone. Any other value goes on to the single item of a node that
        // merely wraps one, which is how [ values ] reaches an array inside its container node.
        const TypeTree& node = *target.node;
        std::string problem;
        if (value.kind == SceneValue::kTuple)
            problem = SetTuple(target, value);
        else if (value.kind == SceneValue::kRecord)
        {
            for (const SceneValue& member : value.items)
            {
                StoredFields::Value* child = FindChild(target, member.name);
                if (child == nullptr)
                    return node.m_Type + " has no field '" + member.name + "'";
                problem = Set(*child, member);
                if (!problem.empty())
                    return member.name + ": " + problem;
            }
        }
        else if (target.items.size() == 1)
            return Set(target.items[0], value);
        else
            return Expected(node.m_Type + " as ( numbers ) or { name value ... }", value);
        // Checked after either form, on the values as they stand then, so members that the record
        // did not name count as well.
        if (problem.empty() && node.m_Type == "Quaternionf")
        {
            float length = 0.0F;
            for (const StoredFields::Value& item : target.items)
            {
                float component = 0.0F;
                memcpy(&component, item.bytes.data(), std::min(sizeof(float), item.bytes.size()));
                length += component * component;
            }
            // The sum of squares is enough to tell zero from the rest: ( 0 0 0 0 ) is refused and
            // ( 0 0 0 2 ) gives 4 and passes. Written with a negation so that a NaN is refused
            // too.
            if (!(length > 0.0F))
                return "a rotation of zero length";
        }
        return problem;
    }

    // The number leaves of a record of numbers or of such records (a box's centre then
    // extent), in field order; false when an array or a string is among them.
    static bool CollectNumberLeaves(StoredFields::Value& record, std::vector<StoredFields::Value*>& leaves)
    {
        // Goes depth first, so two vectors of three give six leaves: the three of the first, then
        // the three of the second.
        for (StoredFields::Value& item : record.items)
        {
            if (item.node->m_IsArray || IsStringNode(*item.node))
                return false;
            if (item.node->m_Children.empty())
                leaves.push_back(&item);
            else if (!CollectNumberLeaves(item, leaves))
                return false;
        }
        return true;
    }

    std::string SetTuple(StoredFields::Value& target, const SceneValue& value)
    {
        const TypeTree& node = *target.node;
        std::vector<StoredFields::Value*> leaves;
        if (!CollectNumberLeaves(target, leaves))
            return node.m_Type + " is not a record of numbers: give it as { name value ... }";
        // The counts must match exactly and are compared before the first leaf is written, so a
        // vector that is too short changes nothing.
        if (value.items.size() != leaves.size())
            return node.m_Type + " takes " + std::to_string(leaves.size()) + " numbers, not " + std::to_string(value.items.size());
        // The pointers in leaves stay valid here because SetLeaf changes a leaf's bytes and not
        // the items that hold it.
        for (size_t i = 0; i < leaves.size(); ++i)
        {
            const std::string problem = SetLeaf(*leaves[i], value.items[i]);
            if (!problem.empty())
                return problem;
        }
        return std::string();
    }

    static StoredFields::Value* FindChild(StoredFields::Value& record, const std::string& name)
    {
        for (StoredFields::Value& item : record.items)
            if (item.node->m_Name == name)
                return &item;
        return nullptr;
    }

    // An element made for an array: zero bytes, empty containers.
    static void MakeDefault(StoredFields::Value& value)
    {
        const TypeTree& node = *value.node;
        // No bytes already mean an empty string, which is written as a count of zero.
        if (IsStringNode(node))
            return;
        if (node.m_IsArray)
        {
            const TypeTree& element = node.m_Children.back();
            // Must follow the same rule as ValueReader::Read, or WriteValue would take the count
            // from the wrong container.
            value.isByteArray = element.m_Children.empty() && element.m_ByteSize == 1;
            return;
        }
        if (node.m_Children.empty())
        {
            value.bytes.assign(size_t(std::max(node.m_ByteSize, 0)), 0);
            return;
        }
        // The whole subtree is made with its nodes, so that members can be found by name and
        // written even when the scene does not set them.
        value.items.resize(node.m_Children.size());
        size_t i = 0;
        for (const TypeTree& child : node.m_Children)
        {
            value.items[i].node = &child;
            MakeDefault(value.items[i++]);
        }
    }

    const StoredReferenceResolver& m_Resolve;
};

// Joins the writer's fixed-size blocks into one run of bytes. The last block may be part full, so
// its copy is cut to what remains: two and a half blocks take two full copies and a half one.
std::vector<uint8_t> StreamBytes(BlockMemoryCacheWriter& sink)
{
    std::vector<uint8_t> bytes(sink.TotalLength());
    for (size_t offset = 0; offset < bytes.size(); offset += BlockMemoryCacheWriter::kBlockSize)
        memcpy(bytes.data() + offset, sink.GetCacheBlocks()[offset / BlockMemoryCacheWriter::kBlockSize],
            std::min<size_t>(BlockMemoryCacheWriter::kBlockSize, bytes.size() - offset));
    return bytes;
}
}

// Clears the tree first, since the transfer describes the object into the tree it is given.
void StoredFields::GenerateTree(Object& object, TypeTree& tree)
{
    tree = TypeTree();
    TypeTreeGenerateTransfer generate(tree, kEditOptions, nullptr, 0);
    object.TransferTypeTree(generate);
}

bool StoredFields::Read(Object& object, std::string& problem, const TypeTree* tree)
{
    // A caller that passes a tree must have made it for the same kind of object with the same
    // options, and must keep it alive as long as these values are used.
    if (tree == nullptr)
    {
        GenerateTree(object, m_OwnTree);
        tree = &m_OwnTree;
    }
    m_Tree = tree;

    BlockMemoryCacheWriter sink(kMemIOTemp);
    BinaryWriteTransfer write(kEditOptions);
    write.GetCachedWriter().InitWrite(sink);
    object.TransferWrite(write);
    // Finishes the cached writing before the bytes are taken from the sink.
    write.GetCachedWriter().CompleteWriting();
    const std::vector<uint8_t> bytes = StreamBytes(sink);

    m_Root = Value();
    ValueReader reader(bytes);
    // Bytes left over are as much a mismatch as bytes missing: either way values would be assigned
    // to the wrong fields, so the object is refused.
    if (!reader.Read(*m_Tree, m_Root) || reader.Position() != bytes.size())
    {
        problem = "the stored fields of a " + m_Tree->m_Type + " do not follow its type tree";
        return false;
    }
    return true;
}

std::string StoredFields::Set(const SceneField& field, const StoredReferenceResolver& resolve)
{
    // Walks down one name at a time: "a.bc" gives "a" from 0 to 1, then "bc" from 2 to 4, and
    // start becomes 5, past the size of 4, which ends the loop.
    Value* target = &m_Root;
    size_t start = 0;
    while (start <= field.name.size())
    {
        size_t end = field.name.find('.', start);
        if (end == std::string::npos)
            end = field.name.size();
        const std::string part = field.name.substr(start, end - start);
        Value* found = nullptr;
        // The items of an array have no names of their own, so a path cannot lead into one; an
        // array is set as a whole.
        if (!target->node->m_IsArray)
            for (Value& item : target->items)
                if (item.node->m_Name == part)
                    found = &item;
        if (found == nullptr)
        {
            // The names are listed just for a miss at the top level, because FieldNames knows the
            // root's fields alone.
            if (target == &m_Root)
                return m_Tree->m_Type + " stores no field '" + field.name + "'; its fields: " + FieldNames();
            return m_Tree->m_Type + " stores no field '" + field.name + "'";
        }
        target = found;
        start = end + 1;
    }
    // A problem part way through a record may leave earlier members changed in the values, though
    // not in the object.
    ValueSetter setter(resolve);
    const std::string problem = setter.Set(*target, field.value);
    return problem.empty() ? problem : "field '" + field.name + "': " + problem;
}

void StoredFields::Apply(Object& object) const
{
    // Fields that were not set go back with the bytes Read took from the object, so between Read
    // and Apply the object should not be changed by other means, or those changes are lost.
    std::vector<uint8_t> bytes;
    WriteValue(m_Root, bytes);
    BlockMemoryCacheWriter sink(kMemIOTemp);
    BinaryWriteTransfer write(kEditOptions);
    write.GetCachedWriter().InitWrite(sink);
    write.WriteDirect(bytes.data(), bytes.size());
    write.GetCachedWriter().CompleteWriting();

    // Reads straight from the sink's blocks, so the sink must live until the object has read its
    // fields.
    MemoryCacherReadBlocks blocks(sink.GetCacheBlocks(), sink.TotalLength(), BlockMemoryCacheWriter::kBlockSize);
    BinaryReadTransfer read(kEditOptions);
    read.GetCachedReader().InitRead(blocks, 0, sink.TotalLength());
    object.TransferRead(read);
    read.GetCachedReader().EndRead();
}

// The top-level names in stored order, separated by spaces, for the message about an unknown
// field.
std::string StoredFields::FieldNames() const
{
    std::string names;
    for (const Value& item : m_Root.items)
        names += (names.empty() ? "" : " ") + item.node->m_Name;
    return names;
}
