/*
 * Checks how the fields of managed script objects are walked by each kind of transfer: binary
 * write, binary read, type tree generation and reference remapping. Small helpers run one walk
 * over an instance and return plain bytes, a consumed size or a tree, which the tests compare with
 * words written out by hand. A write is not free of side effects, since null nested objects and
 * curves are created and stored in the instance, and several tests build on that. The later tests
 * cover whole components, cached class layouts, and walks on attached and unattached threads.
 */
#include "MonoTestSupport.h"
#include "ScriptComponentFixture.h"
#include "Support/LogCapture.h"

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Mono/AttachedThreads.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Mono/MonoBehaviourSerialization.h"
#include "Runtime/Mono/MonoBehaviourSerializationCache.h"
#include "Runtime/Mono/MonoUtility.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Serialize/BlockMemoryCacheWriter.h"
#include "Runtime/Serialize/MemoryCacherReadBlocks.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

using Corvid::GameObject;

namespace
{
    typedef std::vector<uint8_t> Bytes;

    // Spells out expected data as 32-bit words, lowest byte first: 0x04030201 becomes the bytes 1,
    // 2, 3, 4. Small numbers therefore also describe a byte followed by three zero bytes of
    // padding.
    Bytes Words(std::initializer_list<uint32_t> words)
    {
        Bytes bytes;
        for (uint32_t word : words)
            for (int shift = 0; shift < 32; shift += 8)
                bytes.push_back(uint8_t(word >> shift));
        return bytes;
    }

    // Copies the bits instead of converting the value, so 1.0F gives 0x3F800000 and can stand in a
    // list for Words.
    uint32_t FloatBits(float value)
    {
        uint32_t bits;
        memcpy(&bits, &value, 4);
        return bits;
    }

    // Runs a walk against a binary writer and returns what it wrote as one contiguous array. The
    // sink stores its data in separate blocks, so the bytes are gathered by reading them back
    // through a block reader.
    template<class Walk>
    Bytes WriteWith(Walk walk)
    {
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer write(kNoTransferOptions);
        write.GetCachedWriter().InitWrite(sink);
        walk(write);
        // The position is the exact number of bytes written, taken while the writer is still open;
        // the blocks themselves may be larger than the data.
        const size_t size = write.GetCachedWriter().GetPosition();
        write.GetCachedWriter().CompleteWriting();
        Bytes bytes(size);
        MemoryCacherReadBlocks source(sink.GetCacheBlocks(), size, BlockMemoryCacheWriter::kBlockSize);
        CachedBlockReader reader;
        reader.InitRead(source, 0, size);
        reader.ReadBytes(bytes.data(), size);
        reader.EndRead();
        return bytes;
    }

    // The fields are chosen by the object's runtime class. The instance may change: null nested
    // objects met on the way are created and stored in it.
    Bytes WriteFields(MonoObject* instance)
    {
        return WriteWith([&](BinaryWriteTransfer& write) { TransferScriptInstance(write, instance, mono_object_get_class(instance)); });
    }

    // Returns the bytes the read consumed.
    template<class Walk>
    size_t ReadWith(const Bytes& bytes, Walk walk, uint32_t options = kNoTransferOptions)
    {
        // The bytes are first copied into cache blocks, because the reader takes its input from
        // blocks and not from a flat array.
        BlockMemoryCacheWriter sink(kMemSerialization);
        CachedBlockWriter writer;
        writer.InitWrite(sink);
        writer.WriteBytes(bytes.data(), bytes.size());
        writer.CompleteWriting();
        MemoryCacherReadBlocks source(sink.GetCacheBlocks(), bytes.size(), BlockMemoryCacheWriter::kBlockSize);
        BinaryReadTransfer read(options);
        read.GetCachedReader().InitRead(source, 0, bytes.size());
        walk(read);
        // Taken before EndRead. Comparing it with the input size shows whether a read used up
        // exactly what the write produced.
        const size_t consumed = read.GetCachedReader().GetPosition();
        read.GetCachedReader().EndRead();
        return consumed;
    }

    size_t ReadFields(const Bytes& bytes, MonoObject* instance, uint32_t options = kNoTransferOptions)
    {
        return ReadWith(bytes, [&](BinaryReadTransfer& read) { TransferScriptInstance(read, instance, mono_object_get_class(instance)); }, options);
    }

    // The fields hang below a root node named Base, and the paths given to FindInTypeTree start
    // beneath that root, as in "inner.x".
    TypeTree FieldTree(MonoObject* instance)
    {
        TypeTree tree;
        TypeTreeGenerateTransfer generate(tree, kNoTransferOptions, nullptr, 0);
        generate.BeginField("Base", "MonoBehaviour", nullptr, 0);
        TransferScriptInstance(generate, instance, mono_object_get_class(instance));
        generate.EndField();
        return tree;
    }
}

class ScriptFields : public testing::Test
{
protected:
    void SetUp() override { m_Manager = MakeLoadedTestManager(); }

    MonoObject* New(const char* className) { return NewScriptFieldObject(TestScriptClass(className)); }

    TestManagerPtr m_Manager;
};

TEST_F(ScriptFields, WriteMatchesTheHandWrittenBytesOfEachKind)
{
    // The middle word is the bool: byte 1 and three zero bytes of padding, which reads as the word
    // 1.
    EXPECT_EQ(WriteFields(New("BoolBetweenInts")), Words({1, 1, 2})) << "a bool takes 1 byte and 3 zero bytes";

    Bytes expected;
    // The elements hold 1 to 16 in row order, so a matrix written column by column would already
    // differ at the second element.
    for (int i = 1; i <= 16; ++i)
    {
        const Bytes element = Words({FloatBits(float(i))});
        expected.insert(expected.end(), element.begin(), element.end());
    }
    // After the Color32 word come one zero word for the mask, six for the bounds and the low half
    // of the double. The high half 0x3FE00000 makes the double 0.5.
    const Bytes tail = Words({0x04030201u, 0, 0, 0, 0, 0, 0, 0, 0, 0x3FE00000u});
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(WriteFields(New("MatrixAndColors")), expected) << "matrix row by row, Color32 one word, mask, bounds 24 bytes, double 8";

    LogCapture log;
    EXPECT_EQ(WriteFields(New("Enums")), Words({5, 3})) << "an 8-bit enum takes 4 bytes, a 64-bit one none";
    EXPECT_EQ(log.Count("Unsupported enum type: wide"), 1);
    // The log capture keeps counting, so the second walk has to raise the total from 1 to 2. A
    // warning given only once per class would leave it at 1.
    WriteFields(New("Enums"));
    EXPECT_EQ(log.Count("Unsupported enum type: wide"), 2) << "logged on every transfer";
}

// In the words 7, 0, 9 the nested object's x comes first, then the string's length, then the field
// after it. The same three places are used for the read further down.
TEST_F(ScriptFields, NullNestedObjectsAreMadeAndNullStringsWrittenEmpty)
{
    MonoObject* instance = New("WithNested");
    EXPECT_EQ(WriteFields(instance), Words({7, 0, 9})) << "the nested object in place, no header; a null string has length 0";
    MonoClassField* inner = mono_class_get_field_from_name(TestScriptClass("WithNested"), "inner");
    EXPECT_NE(GetObjectField(instance, inner), nullptr) << "the write stored the new object";

    // A fresh object, because the write above has already filled in the nested object of the first
    // one.
    MonoObject* read = New("WithNested");
    ReadFields(Words({8, 0, 10}), read);
    MonoString* text = reinterpret_cast<MonoString*>(GetObjectField(read, mono_class_get_field_from_name(TestScriptClass("WithNested"), "text")));
    ASSERT_NE(text, nullptr) << "an empty string reads back as empty, never null";
    EXPECT_EQ(ConvertScriptingStringToUtf8(text), "");
    EXPECT_EQ(WriteFields(read), Words({8, 0, 10}));
}

TEST_F(ScriptFields, SelectsPublicAndMarkedFieldsBaseClassesFirst)
{
    // baseField, basePrivate (its class is marked), shown, shownProtected, last; the base's
    // mark does not reach the subclass's private fields, and nothing else takes bytes.
    EXPECT_EQ(WriteFields(New("Selection")), Words({1, 2, 3, 4, 5}));
}

TEST_F(ScriptFields, NestingEndsTheLevelAtDepthEight)
{
    // Objects at depths 1 to 8 write v; the one at depth 8 ends at its nested field, the
    // seven above it write w after their child.
    Bytes expected = Words({1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2});
    EXPECT_EQ(WriteFields(New("Deep")), expected);
}

TEST_F(ScriptFields, ReadAfterWriteRestoresEveryKind)
{
    MonoObject* written = New("Mixed");
    const Bytes bytes = WriteFields(written);
    MonoObject* read = New("Mixed");
    // New objects of one class start out equal, so without scrambling the target first, a read
    // that restored nothing could still pass. The object pointer itself goes into the argument
    // array.
    void* scramble[] = { read };
    InvokeTestStatic("Mixed", "Scramble", scramble);
    // Equal sizes show that reading and writing step through the same layout; a mismatch would
    // shift every field after it.
    EXPECT_EQ(ReadFields(bytes, read), bytes.size());
    void* describeRead[] = { read };
    void* describeWritten[] = { written };
    // Both objects are described by the same managed method, so one string comparison covers all
    // the fields it prints.
    EXPECT_EQ(InvokeTestStaticString("Mixed", "Describe", describeRead), InvokeTestStaticString("Mixed", "Describe", describeWritten));
}

TEST_F(ScriptFields, TypeTreeDescribesEachKind)
{
    TypeTree tree = FieldTree(New("BoolBetweenInts"));
    const TypeTree* flag = FindInTypeTree(tree, "flag");
    ASSERT_NE(flag, nullptr);
    EXPECT_EQ(flag->m_Type, "UInt8");
    // Only the low twelve bits are compared, so flags above them cannot fail this check. The
    // padding mark gets its own check.
    EXPECT_EQ(flag->m_MetaFlag & 0xFFF, kScriptByteFieldMetaFlags);
    EXPECT_NE(flag->m_MetaFlag & kMetaFollowedByPadding, 0) << "the alignment after the byte is marked";
    EXPECT_EQ(FindInTypeTree(tree, "a")->m_Type, "int");

    tree = FieldTree(New("MatrixAndColors"));
    // A dotted path descends into child nodes, so both the wrapper and the value inside it are
    // checked. Color32 and the mask have version 2, while the word inside each has version 1.
    struct { const char* path; const char* type; int version; } kinds[] = {
        {"matrix", "Matrix4x4f", 1}, {"matrix.e01", "float", 1}, {"color32", "ColorRGBA", 2}, {"color32.rgba", "UInt32", 1},
        {"mask", "BitField", 2}, {"mask.m_Bits", "UInt32", 1}, {"bounds", "AABB", 1}, {"bounds.m_Extent", "Vector3f", 1}, {"wide", "double", 1},
    };
    for (const auto& kind : kinds)
    {
        const TypeTree* node = FindInTypeTree(tree, kind.path);
        ASSERT_NE(node, nullptr) << kind.path;
        EXPECT_EQ(node->m_Type, kind.type) << kind.path;
        EXPECT_EQ(node->m_Version, kind.version) << kind.path;
    }

    tree = FieldTree(New("WithNested"));
    ASSERT_NE(FindInTypeTree(tree, "inner.x"), nullptr);
    // A nested object's node is typed with its class name. The elements of an object array get a
    // generic name instead, as the test on nested arrays shows.
    EXPECT_EQ(FindInTypeTree(tree, "inner")->m_Type, "Inner");
    EXPECT_EQ(FindInTypeTree(tree, "inner")->m_MetaFlag & 0xFFF, kScriptFieldMetaFlags);

    tree = FieldTree(New("Referrer"));
    ASSERT_NE(FindInTypeTree(tree, "target.m_PathID"), nullptr);
    // The type of a reference names the class declared for the field, even though the field is
    // null here.
    EXPECT_EQ(FindInTypeTree(tree, "target")->m_Type, "PPtr<$Transform>");
}

TEST_F(ScriptFields, CurveFieldsTransferTheCurveTheManagedObjectHolds)
{
    MonoObject* instance = New("WithCurve");
    MonoClassField* field = mono_class_get_field_from_name(TestScriptClass("WithCurve"), "curve");
    // The words are the field before the curve, a key count of 0, the two infinity codes and the
    // field after the curve.
    EXPECT_EQ(WriteFields(instance), Words({1, 0, 2, 2, 2})) << "a null curve is made: no keys, clamp codes";
    MonoObject* holder = GetObjectField(instance, field);
    ASSERT_NE(holder, nullptr);
    // The managed curve object begins with the pointer to its native AnimationCurve, so the test
    // can change the native curve directly and see it in the next write.
    AnimationCurve* curve = FirstFieldOf<AnimationCurve*>(holder);
    ASSERT_NE(curve, nullptr);

    // Given in reverse time order on purpose: the bytes below start with the key at time 0. Each
    // key is time, value, incoming slope and outgoing slope.
    const Keyframe keys[] = { {1.0F, 10.0F, 0.0F, 0.0F}, {0.0F, 5.0F, 1.0F, 2.0F} };
    curve->SetKeys(keys, 2);
    const Bytes bytes = Words({1, 2, FloatBits(0), FloatBits(5), FloatBits(1), FloatBits(2), FloatBits(1), FloatBits(10), 0, 0, 2, 2, 2});
    EXPECT_EQ(WriteFields(instance), bytes) << "a count, the keys in time order, then the pre and post codes";

    // Words 0 and 1 are the leading field and the count, and two keys of four words fill words 2
    // to 9. The codes are thus words 10 and 11, at bytes 40 and 44. They are changed from the
    // default 2 so that an untouched new curve cannot pass for a read one.
    Bytes changedCodes = bytes;
    changedCodes[40] = 1;
    changedCodes[44] = 0;
    MonoObject* read = New("WithCurve");
    EXPECT_EQ(ReadFields(changedCodes, read), changedCodes.size());
    const AnimationCurve* readCurve = FirstFieldOf<AnimationCurve*>(GetObjectField(read, field));
    ASSERT_EQ(readCurve->GetKeys().size(), 2u);
    EXPECT_EQ(readCurve->GetKeys()[1].value, 10.0F);
    EXPECT_EQ(readCurve->GetKeys()[0].outSlope, 2.0F);
    EXPECT_EQ(readCurve->GetPreInfinityCode(), 1);
    EXPECT_EQ(readCurve->GetPostInfinityCode(), 0);

    TypeTree tree = FieldTree(instance);
    // The curve node carries the plain field flags, and the nodes listed beneath it carry the same
    // flags with the lowest bit added.
    struct { const char* path; const char* type; int version; int metaFlags; } nodes[] = {
        {"curve", "AnimationCurve", 2, kScriptFieldMetaFlags}, {"curve.m_Curve", "vector", 1, kScriptFieldMetaFlags | 1},
        {"curve.m_Curve.Array.data", "Keyframe", 1, kScriptFieldMetaFlags | 1}, {"curve.m_Curve.Array.data.outSlope", "float", 1, kScriptFieldMetaFlags | 1},
        {"curve.m_PreInfinity", "int", 1, kScriptFieldMetaFlags | 1}, {"curve.m_PostInfinity", "int", 1, kScriptFieldMetaFlags | 1},
    };
    for (const auto& node : nodes)
    {
        const TypeTree* found = FindInTypeTree(tree, node.path);
        ASSERT_NE(found, nullptr) << node.path;
        EXPECT_EQ(found->m_Type, node.type) << node.path;
        EXPECT_EQ(found->m_Version, node.version) << node.path;
        EXPECT_EQ(found->m_MetaFlag & 0xFFF, node.metaFlags) << node.path;
    }
}

TEST_F(ScriptFields, AReadReferenceOfAnotherClassIsRefused)
{
    GameObject* gameObject = NewTestGameObject("Target");
    Object* transform = gameObject->QueryComponentExactClass(kClassIDTransform);
    ASSERT_NE(transform, nullptr);
    MonoClassField* target = mono_class_get_field_from_name(TestScriptClass("Referrer"), "target");

    MonoObject* referrer = New("Referrer");
    // A reference takes two words. Here the first is the instance ID and the second 0, and the 4
    // belongs to the field after it.
    ReadFields(Words({(uint32_t)transform->GetInstanceID(), 0, 4}), referrer);
    EXPECT_EQ(ScriptObjectInstanceID(GetObjectField(referrer, target)), transform->GetInstanceID());

    LogCapture log;
    // The field still holds the transform from the read before, so the null shows that a refused
    // reference clears the field instead of leaving the old value. The message names the field.
    ReadFields(Words({(uint32_t)gameObject->GetInstanceID(), 0, 4}), referrer);
    EXPECT_EQ(GetObjectField(referrer, target), nullptr);
    EXPECT_EQ(log.Count("'target'"), 1);

    ReadFields(Words({(uint32_t)-999999, 0, 4}), referrer);
    EXPECT_EQ(GetObjectField(referrer, target), nullptr) << "a reference to a missing object reads as null";
    DestroyTestGameObject(gameObject);
}

TEST_F(ScriptFields, ComponentsWriteTheirNativeFieldsThenTheInstanceFields)
{
    GameObject* gameObject = NewTestGameObject("Holder");
    MonoScript* script = ScriptFixture::NewScript(*m_Manager, "BoolBetweenInts");
    MonoBehaviour* bare = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    MonoBehaviour* scripted = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
    gameObject->AttachComponent(*bare);
    gameObject->AttachComponent(*scripted);
    scripted->SetScript(PPtr<MonoScript>(script));
    ASSERT_NE(scripted->GetInstance(), nullptr);

    // The component without a script gives the size of the native part, against which the scripted
    // one is measured.
    const size_t nativeSize = CopyThroughWriter(*bare, *bare);
    MonoObject* instance = scripted->GetInstance();
    // The value differs from the 2 a new instance starts with, so a component that had replaced
    // its instance during the read would be noticed.
    int changed = 42;
    mono_field_set_value(instance, mono_class_get_field_from_name(TestScriptClass("BoolBetweenInts"), "b"), &changed);
    // The extra 12 bytes are the three words of BoolBetweenInts: int, padded bool, int.
    EXPECT_EQ(CopyThroughWriter(*scripted, *scripted), nativeSize + 12) << "a null script writes native fields only; a script adds its fields";
    EXPECT_EQ(scripted->GetInstance(), instance) << "reading the same script keeps the instance";
    int b = 0;
    mono_field_get_value(scripted->GetInstance(), mono_class_get_field_from_name(TestScriptClass("BoolBetweenInts"), "b"), &b);
    EXPECT_EQ(b, 42);

    TypeTree tree;
    TypeTreeGenerateTransfer generate(tree, kNoTransferOptions, scripted, sizeof(MonoBehaviour));
    scripted->TransferTypeTree(generate);
    EXPECT_EQ(tree.m_Type, "MonoBehaviour");
    EXPECT_NE(FindInTypeTree(tree, "flag"), nullptr);
    EXPECT_NE(FindInTypeTree(tree, "m_Script"), nullptr);

    // The component goes with its game object before the script it uses is destroyed.
    DestroyTestGameObject(gameObject);
    DestroyObjectNow(script);
}

TEST_F(ScriptFields, ArraysAndListsWriteACountAndTheirElements)
{
    MonoObject* written = New("Arrays");
    // none: 0; list: 3 of capacity 8; names: "a" and a null one written empty; Bounds and
    // double arrays take nothing; bools: 3 bytes and one zero; tail.
    const Bytes bytes = WriteFields(written);
    // Word by word: 0 for the null array; 3, 1, 2, 3 for the list; 2 for the names, then length 1
    // with 'a' padded to a word, then length 0; 3 for the bools, whose bytes 1, 0, 1 and one zero
    // make 0x00010001; and 6 for the tail.
    EXPECT_EQ(bytes, Words({0, 3, 1, 2, 3, 2, 1, 'a', 0, 3, 0x00010001u, 6}));

    MonoObject* read = New("Arrays");
    EXPECT_EQ(ReadFields(bytes, read), bytes.size());
    void* arguments[] = { read };
    EXPECT_EQ(InvokeTestStaticString("Arrays", "Describe", arguments), "0 3 3 1,2,3 a empty 3")
        << "a null array reads back empty; the list's capacity becomes its count; a null string becomes empty";

    TypeTree tree = FieldTree(written);
    const TypeTree* flags = FindInTypeTree(tree, "flags");
    ASSERT_NE(flags, nullptr);
    EXPECT_EQ(flags->m_Type, "vector");
    EXPECT_EQ(flags->m_MetaFlag & 0xFFF, kScriptByteFieldMetaFlags);
    ASSERT_NE(FindInTypeTree(tree, "list.Array.data"), nullptr);
    EXPECT_EQ(FindInTypeTree(tree, "list.Array.data")->m_Type, "int");
    EXPECT_EQ(FindInTypeTree(tree, "names.Array.data")->m_Type, "string");
    // A field of a kind that takes no bytes has no node in the tree either, so the tree still
    // matches the data.
    EXPECT_EQ(FindInTypeTree(tree, "boxes"), nullptr);
}

TEST_F(ScriptFields, NestedObjectArraysKeepTheirElementsWhenTheLengthIsEqual)
{
    MonoObject* instance = New("Items");
    // Count 2 with elements 1 and 0, the second being the one just made, then count 0 for the list
    // and 8 for the last field.
    EXPECT_EQ(WriteFields(instance), Words({2, 1, 0, 0, 8})) << "a null element is made; a null list becomes an empty one";
    MonoClassField* items = mono_class_get_field_from_name(TestScriptClass("Items"), "items");
    MonoArray* before = reinterpret_cast<MonoArray*>(GetObjectField(instance, items));
    // Both the array and its first element are remembered, because the next read must keep the
    // identity of each and not only the values.
    MonoObject* first = mono_array_get(before, MonoObject*, 0);

    // Again two elements, now 5 and 6, so the array can be reused. The list gets one element, 7,
    // and the last field becomes 9.
    ReadFields(Words({2, 5, 6, 1, 7, 9}), instance);
    EXPECT_EQ(GetObjectField(instance, items), reinterpret_cast<MonoObject*>(before));
    EXPECT_EQ(mono_array_get(before, MonoObject*, 0), first) << "the element objects are updated in place";
    EXPECT_EQ(WriteFields(instance), Words({2, 5, 6, 1, 7, 9}));

    ReadFields(Words({3, 1, 2, 3, 0, 9}), instance);
    EXPECT_NE(GetObjectField(instance, items), reinterpret_cast<MonoObject*>(before)) << "another length replaces the array";
    EXPECT_EQ(WriteFields(instance), Words({3, 1, 2, 3, 0, 9}));

    TypeTree tree = FieldTree(instance);
    ASSERT_NE(FindInTypeTree(tree, "items.Array.data.v"), nullptr);
    // The array node is named after its element class, unlike arrays of plain values, whose node
    // is a "vector".
    EXPECT_EQ(FindInTypeTree(tree, "items")->m_Type, "Item");
    EXPECT_EQ(FindInTypeTree(tree, "items.Array.data")->m_Type, "Generic Mono");
}

TEST_F(ScriptFields, AHugeNestedArrayCountIsRefusedAndTheFieldKept)
{
    MonoObject* instance = New("Items");
    WriteFields(instance);
    MonoClassField* items = mono_class_get_field_from_name(TestScriptClass("Items"), "items");
    MonoObject* before = GetObjectField(instance, items);
    LogCapture log;
    // The count claims over two billion elements while only eight bytes follow it. It has to be
    // refused before an array of that size is made, and the old array stays in place.
    ReadFields(Words({0x7FFFFFFF, 0, 8}), instance);
    EXPECT_EQ(GetObjectField(instance, items), before);
    EXPECT_EQ(log.Count("is corrupted"), 1);
}

// Rows of elements without stored fields: each row's count takes four bytes and may make
// as many elements as bytes are left, so the elements of all rows share one budget.
TEST_F(ScriptFields, NestedArraysOfEmptyElementsMakeNoMoreElementsThanTheDataPaysFor)
{
    const uint32_t kRows = 2000;
    // All 2001 words are 2000: the first is the number of rows, and each of the others is the cell
    // count of one row. If every row were granted its count, 8004 bytes of data would make four
    // million cells.
    std::vector<uint32_t> words(1 + kRows, kRows);
    Bytes bytes;
    // The same byte order as Words, which takes only an initializer list and so cannot be given a
    // vector built at run time.
    for (uint32_t word : words)
        for (int shift = 0; shift < 32; shift += 8)
            bytes.push_back(uint8_t(word >> shift));
    MonoObject* instance = New("HollowGrid");
    LogCapture log;
    ReadFields(bytes, instance);

    MonoArray* rows = reinterpret_cast<MonoArray*>(GetObjectField(instance, mono_class_get_field_from_name(TestScriptClass("HollowGrid"), "rows")));
    ASSERT_NE(rows, nullptr);
    MonoClassField* cells = mono_class_get_field_from_name(TestScriptClass("HollowRow"), "cells");
    // Rows are elements too, so the sum starts with them. Rows or cell arrays that were never made
    // are null and add nothing.
    size_t elements = mono_array_length(rows);
    for (size_t i = 0; i < mono_array_length(rows); ++i)
        if (MonoObject* row = mono_array_get(rows, MonoObject*, i))
            if (MonoArray* made = reinterpret_cast<MonoArray*>(GetObjectField(row, cells)))
                elements += mono_array_length(made);
    // For 8004 bytes the limit is 9028 elements, rows and cells together.
    EXPECT_LE(elements, bytes.size() + 1024);
    // One message for the whole read, although many rows ask for more than is left.
    EXPECT_EQ(log.Count("is corrupted"), 1);
}

namespace
{
    // Sends every reference to one target and records what it saw.
    struct RetargetFunctor : GenerateIDFunctor
    {
        // The answer for each reference visited. Left at 0, the value null references show up
        // with, it points them at nothing.
        int32_t target = 0;
        // The instance ID and meta flags of each visit, in the order of the walk. Entries add up
        // over several walks with the same functor.
        std::vector<std::pair<int32_t, int32_t>> seen;
        int32_t GenerateInstanceID(int32_t instanceID, int32_t metaFlags) override
        {
            seen.push_back({instanceID, metaFlags});
            return target;
        }
    };
}

TEST_F(ScriptFields, RemapVisitsReferencesWithTheFieldFlagsAndWritesBackOnlyWhenAsked)
{
    GameObject* gameObject = NewTestGameObject("Target");
    const InstanceID transform = gameObject->QueryComponentExactClass(kClassIDTransform)->GetInstanceID();
    MonoObject* instance = New("ReferenceArrays");
    MonoClassField* single = mono_class_get_field_from_name(TestScriptClass("ReferenceArrays"), "single");

    RetargetFunctor functor;
    functor.target = transform;
    // With false as the last argument the walk asks the functor but drops its answers; the pass
    // further down uses true and stores them.
    ReferenceRemapTransfer look(functor, kNoTransferOptions, false);
    TransferScriptInstance(look, instance, mono_object_get_class(instance));
    // Three null references are visited: the two array elements and the single field. Null ones
    // count as visits because a remap may give them a target.
    EXPECT_EQ(functor.seen, (std::vector<std::pair<int32_t, int32_t>>{{0, kScriptFieldMetaFlags}, {0, kScriptFieldMetaFlags}, {0, kScriptFieldMetaFlags}}));
    EXPECT_EQ(GetObjectField(instance, single), nullptr);

    ReferenceRemapTransfer rewrite(functor, kNoTransferOptions, true);
    TransferScriptInstance(rewrite, instance, mono_object_get_class(instance));
    EXPECT_EQ(ScriptObjectInstanceID(GetObjectField(instance, single)), transform);
    // The array's count of 2 and its two references, then the single reference, then zero counts
    // for the two arrays without elements.
    EXPECT_EQ(WriteFields(instance), Words({2, (uint32_t)transform, 0, (uint32_t)transform, 0, (uint32_t)transform, 0, 0, 0}));

    TypeTree tree = FieldTree(instance);
    // The areas and tints arrays are empty, yet the tree still describes their element type.
    struct { const char* path; const char* type; int version; } nodes[] = {
        {"targets", "vector", 1}, {"targets.Array.data", "PPtr<$Transform>", 1}, {"targets.Array.data.m_FileID", "SInt32", 1},
        {"areas.Array.data", "Rectf", 2}, {"tints.Array.data", "ColorRGBA", 2}, {"tints.Array.data.rgba", "UInt32", 1},
    };
    for (const auto& node : nodes)
    {
        const TypeTree* found = FindInTypeTree(tree, node.path);
        ASSERT_NE(found, nullptr) << node.path;
        EXPECT_EQ(found->m_Type, node.type) << node.path;
        EXPECT_EQ(found->m_Version, node.version) << node.path;
    }
    DestroyTestGameObject(gameObject);
}

TEST_F(ScriptFields, ReferenceWalksSkipOnlyClassesWithNothingToVisit)
{
    // Nested classes, arrays and curves are walked whatever they hold: a remap may make them.
    const struct { const char* className; bool needsRemap; } cases[] = {
        {"BoolBetweenInts", false}, {"MatrixAndColors", false}, {"Enums", false}, {"Selection", false},
        {"Referrer", true}, {"ReferrerChild", true}, {"WithNested", true}, {"Arrays", true},
        {"ReferenceArrays", true}, {"WithCurve", true},
    };
    // ReferrerChild is the case to watch: its reference is declared in the base class, so an
    // answer that looked only at the class's own fields would wrongly skip it.
    for (const auto& entry : cases)
        EXPECT_EQ(ScriptFieldsNeedRemap(TestScriptClass(entry.className)), entry.needsRemap) << entry.className;

    GameObject* gameObject = NewTestGameObject("Target");
    const InstanceID transform = gameObject->QueryComponentExactClass(kClassIDTransform)->GetInstanceID();
    MonoObject* instance = New("ReferrerChild");
    RetargetFunctor functor;
    functor.target = transform;
    ReferenceRemapTransfer rewrite(functor, kNoTransferOptions, true);
    TransferScriptInstance(rewrite, instance, mono_object_get_class(instance));
    EXPECT_EQ(functor.seen.size(), 1u) << "the base class's reference";
    EXPECT_EQ(ScriptObjectInstanceID(GetObjectField(instance, mono_class_get_field_from_name(TestScriptClass("Referrer"), "target"))), transform);
    DestroyTestGameObject(gameObject);
}

namespace
{
    // The walk with the test module's style class standing in for the engine's.
    template<class TransferFunction>
    void TransferWithTestStyle(TransferFunction& transfer, MonoObject* instance)
    {
        // A local copy, so that the manager's own set of classes stays unchanged. The context only
        // points to it, which is enough because the walk ends before this function returns.
        CommonScriptingClasses common = GetMonoManager().GetCommonClasses();
        common.guiStyle = TestScriptClass("GUIStyle");
        const ScriptFieldContext context{instance, mono_object_get_class(instance), false, &common, 0};
        TransferScriptFields(context, transfer);
    }

    // Returns the number of styles applied since the last call, as text, and starts the count
    // again.
    std::string TakeStylesApplied() { return InvokeTestStaticString("GUIStyle", "TakeApplied", nullptr); }
}

TEST_F(ScriptFields, AClearedLayoutIsNotAnsweredAgainFromTheLastLookup)
{
    MonoClass* style = TestScriptClass("GUIStyle");
    CommonScriptingClasses asStyle = GetMonoManager().GetCommonClasses();
    asStyle.guiStyle = style;
    // Earlier tests may have left a layout for this class, built with other common classes, so the
    // check starts from an empty cache.
    ClearScriptClassLayouts();
    EXPECT_TRUE(GetScriptClassLayout(style, false, asStyle).remapVisits) << "the style class applies after a writing remap";
    // The second lookup repeats the class and flag and changes only the common classes. An answer
    // remembered from before the clearing would still be true here.
    ClearScriptClassLayouts();
    EXPECT_FALSE(GetScriptClassLayout(style, false, GetMonoManager().GetCommonClasses()).remapVisits) << "rebuilt, with plain ints only";
    // Leaves no layout from this test to the ones that follow.
    ClearScriptClassLayouts();
}

TEST_F(ScriptFields, StylesApplyAfterAReadOrAWritingRemapOnly)
{
    MonoObject* instance = New("Styled");
    // Throws away whatever earlier walks have counted, so that the checks below start from zero.
    TakeStylesApplied();
    const Bytes bytes = WriteWith([&](BinaryWriteTransfer& write) { TransferWithTestStyle(write, instance); });
    // The nested style's value 3, an array count of 1, the value 3 of its only element, and the
    // field after them.
    EXPECT_EQ(bytes, Words({3, 1, 3, 4}));
    TypeTree tree;
    TypeTreeGenerateTransfer generate(tree, kNoTransferOptions, nullptr, 0);
    TransferWithTestStyle(generate, instance);
    RetargetFunctor functor;
    ReferenceRemapTransfer look(functor, kNoTransferOptions, false);
    TransferWithTestStyle(look, instance);
    // One check covers the three walks above, since any of them applying a style would raise the
    // count.
    EXPECT_EQ(TakeStylesApplied(), "0") << "never after a write, a type tree or a remap that only looks";

    ReadWith(bytes, [&](BinaryReadTransfer& read) { TransferWithTestStyle(read, instance); });
    EXPECT_EQ(TakeStylesApplied(), "2") << "the nested style and the array's element";
    ReferenceRemapTransfer rewrite(functor, kNoTransferOptions, true);
    TransferWithTestStyle(rewrite, instance);
    // Again 2 and not 4, because taking the count after the read reset it.
    EXPECT_EQ(TakeStylesApplied(), "2");
}

TEST_F(ScriptFields, AThreadNotAttachedToTheRuntimeIsRefused)
{
    MonoObject* instance = New("BoolBetweenInts");
    // A pinned handle keeps the object alive and in place while a thread unknown to the runtime
    // holds its address.
    const uint32_t handle = mono_gchandle_new(instance, true);
    LogCapture log;
    // Starts at 1 so that the 0 expected later can only come from the worker having run and
    // written nothing.
    size_t written = 1;
    // Looked up here because the worker is not attached and should make no runtime calls itself;
    // for the same reason it does not go through WriteFields, which asks the object for its class.
    MonoClass* klass = TestScriptClass("BoolBetweenInts");
    std::thread worker([&] {
        BlockMemoryCacheWriter sink(kMemSerialization);
        BinaryWriteTransfer write(kNoTransferOptions);
        write.GetCachedWriter().InitWrite(sink);
        TransferScriptInstance(write, instance, klass);
        written = write.GetCachedWriter().GetPosition();
        write.GetCachedWriter().CompleteWriting();
    });
    worker.join();
    mono_gchandle_free(handle);
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(log.Count("not attached"), 1);
}

TEST_F(ScriptFields, AnAttachedLoadingThreadReadsReferencesUnderTheRegistryLock)
{
    GameObject* gameObject = NewTestGameObject("Target");
    const InstanceID transform = gameObject->QueryComponentExactClass(kClassIDTransform)->GetInstanceID();
    MonoObject* referrer = New("Referrer");
    const uint32_t handle = mono_gchandle_new(referrer, true);
    MonoClassField* target = mono_class_get_field_from_name(TestScriptClass("Referrer"), "target");
    // Fetched on the test's thread, as the new thread has no current domain until it is attached
    // to this one.
    MonoDomain* domain = mono_domain_get();
    std::thread loader([&] {
        // A failed assertion leaves only this lambda. The reference then stays null, and the check
        // after the join fails as well.
        ASSERT_NE(AttachNativeThread(domain), nullptr);
        ReadFields(Words({(uint32_t)transform, 0, 4}), referrer, kTransferLoadingThread);
        // Detached before the thread ends, so that the runtime does not keep a record of a thread
        // that is gone.
        DetachNativeThread();
    });
    loader.join();
    EXPECT_EQ(ScriptObjectInstanceID(GetObjectField(referrer, target)), transform);
    mono_gchandle_free(handle);
    DestroyTestGameObject(gameObject);
}

TEST_F(ScriptFields, DestroyingAScriptAssetReleasesOnlyItsComponentsInstances)
{
    DelayedCallManager delayed(kMemBaseObject, kCreationModeNormal);
    // The registered manager is a local variable, so the slot is set back to null at the end,
    // before the variable goes out of scope.
    SetManagerByIndex(kManagerDelayedCallManager, &delayed);
    GameObject* gameObject = NewTestGameObject("Holder");
    MonoScript* released = ScriptFixture::NewScript(*m_Manager, "BoolBetweenInts");
    MonoScript* kept = ScriptFixture::NewScript(*m_Manager, "Mixed");
    MonoBehaviour* components[3];
    // Two components share the script to be destroyed and the third has another, so the test sees
    // both that every user is released and that others are left alone.
    MonoScript* scripts[3] = { released, released, kept };
    for (int i = 0; i < 3; ++i)
    {
        components[i] = static_cast<MonoBehaviour*>(CreateObjectOfClass(kClassIDMonoBehaviour, kInstanceIDNone, kMemBaseObject, kCreationModeNormal));
        gameObject->AttachComponent(*components[i]);
        components[i]->SetScript(PPtr<MonoScript>(scripts[i]));
        ASSERT_NE(components[i]->GetInstance(), nullptr);
    }
    DestroyObjectNow(released);
    EXPECT_EQ(components[0]->GetInstance(), nullptr);
    EXPECT_EQ(components[1]->GetInstance(), nullptr);
    EXPECT_NE(components[2]->GetInstance(), nullptr);
    // The components go first and the remaining script after them, while the delayed call manager
    // is still registered.
    DestroyTestGameObject(gameObject);
    DestroyObjectNow(kept);
    SetManagerByIndex(kManagerDelayedCallManager, nullptr);
}

TEST_F(ScriptFields, ThreadsWalkingClassesForTheFirstTimeTogetherAgreeOnTheirFields)
{
    const char* classes[] = { "Mixed", "Arrays", "Items", "WithNested", "Selection", "Deep", "WithCurve" };
    std::vector<MonoObject*> instances;
    std::vector<uint32_t> handles;
    std::vector<Bytes> expected;
    for (const char* name : classes)
    {
        instances.push_back(New(name));
        // The handles keep the objects alive and unmoved while only a vector on the heap, which
        // the collector does not scan, and the threads refer to them.
        handles.push_back(mono_gchandle_new(instances.back(), true));
        // Besides recording the expected bytes, this first write creates the null nested objects,
        // so the writes on the threads find complete instances and have nothing left to store.
        expected.push_back(WriteFields(instances.back()));
    }
    // The writes above have built the layouts, so they are cleared to make the threads build them
    // again at the same time.
    ClearScriptClassLayouts();

    MonoDomain* domain = mono_domain_get();
    std::atomic<int> mismatches{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
    {
        // The loop counter is captured by value, because it changes while the threads run;
        // everything else is shared by reference.
        threads.emplace_back([&, t] {
            AttachNativeThread(domain);
            // Attaching is done before the wait, so the threads begin walking as close together as
            // possible once the flag is set.
            while (!go)
                std::this_thread::yield();
            for (int round = 0; round < 50; ++round)
            {
                // The threads start on different classes and then follow each other: thread 3
                // begins with class 3, which thread 0 reaches in round 3. With seven classes and
                // 50 rounds, each thread visits every class at least seven times.
                const size_t which = (round + t) % instances.size();
                if (WriteFields(instances[which]) != expected[which])
                    ++mismatches;
            }
            DetachNativeThread();
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    // Only after all threads have been joined, since they use the objects until their last round.
    for (uint32_t handle : handles)
        mono_gchandle_free(handle);
    EXPECT_EQ(mismatches, 0);
}
