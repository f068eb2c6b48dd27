/*
 * Supplies the records that the transfer tests write, read, walk and describe. Each has a Transfer
 * template that names its fields in a fixed order, so one list serves whichever transfer class is
 * passed in and the calls set the order of the data. TestReference and TestVector3 are building
 * blocks, Everything combines them with scalars, strings and containers, and MakeEverything fills
 * it for comparison by operator==.
 */
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// Small stand-ins for engine types, so the transfers are tested without the object model.
struct TestReference
{
    int32_t instanceID = 0;
    static const char* GetTypeString() { return "PPtr<Thing>"; }
    // The ID goes through TransferObjectReference and not as a plain int32_t field. That is how
    // the remap transfer knows to pass it to its functor, and why type trees show m_FileID and
    // m_PathID here.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.TransferObjectReference(instanceID); }
    bool operator==(const TestReference&) const = default;
    // Ordering by ID allows the type in a std::set and fixes the order in which such a set is
    // walked.
    bool operator<(const TestReference& other) const { return instanceID < other.instanceID; }
};

struct TestVector3
{
    float x = 0, y = 0, z = 0;
    // The argument is the type name that type trees show, in place of the C++ name. The macro also
    // has to declare the Transfer template defined below.
    DECLARE_SERIALIZED_PLAIN_RECORD(Vector3f)
    static constexpr bool kSerializedVectorLike = true;
    bool operator==(const TestVector3&) const = default;
};
template<class TransferFunction>
void TestVector3::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

enum TestMode { kTestModeA = 1, kTestModeB = 7 };

struct Everything
{
    float single = 0;
    double twice = 0;
    int32_t signed32 = 0;
    uint32_t unsigned32 = 0;
    int16_t signed16 = 0;
    uint16_t unsigned16 = 0;
    bool flag = false;
    uint8_t byte = 0;
    char letter = 0;
    TestMode mode = kTestModeA;
    std::string text;
    std::vector<int32_t> numbers;
    std::vector<uint8_t> raw;
    std::vector<std::string> names;
    std::vector<TestVector3> points;
    std::map<std::string, TestReference> table;
    std::set<int32_t> ids;
    TestReference reference;

    // A new field must be added here as well as in Transfer, or its loss in a round trip would go
    // unnoticed.
    bool operator==(const Everything& o) const
    {
        return single == o.single && twice == o.twice && signed32 == o.signed32 && unsigned32 == o.unsigned32 && signed16 == o.signed16
            && unsigned16 == o.unsigned16 && flag == o.flag && byte == o.byte && letter == o.letter && mode == o.mode && text == o.text
            && numbers == o.numbers && raw == o.raw && names == o.names && points == o.points && table == o.table && ids == o.ids
            && reference == o.reference;
    }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(single, "single");
        transfer.Transfer(twice, "twice");
        transfer.Transfer(signed32, "signed32");
        transfer.Transfer(unsigned32, "unsigned32");
        transfer.Transfer(signed16, "signed16");
        transfer.Transfer(unsigned16, "unsigned16");
        transfer.Transfer(flag, "flag");
        transfer.Transfer(byte, "byte");
        transfer.Transfer(letter, "letter");
        // The fields so far take 4 + 8 + 4 + 4 + 2 + 2 + 1 + 1 + 1 = 27 bytes, so padding is
        // needed before mode. Reading and writing share this call and so pad at the same place.
        transfer.Align();
        transfer.Transfer(mode, "mode");
        transfer.Transfer(text, "text");
        transfer.Transfer(numbers, "numbers");
        transfer.Transfer(raw, "raw");
        transfer.Transfer(names, "names");
        transfer.Transfer(points, "points");
        transfer.Transfer(table, "table");
        transfer.Transfer(ids, "ids");
        transfer.Transfer(reference, "reference", kMetaCollectedReference);
    }
};

// No field keeps its default, so one that a transfer skips shows up as a difference. 65000,
// 0xdeadbeef and 200 exceed the signed range of their widths, and the strings and raw bytes have
// lengths that are and are not multiples of 4.
inline Everything MakeEverything()
{
    Everything e;
    e.single = 1.5f;
    e.twice = -2.25;
    e.signed32 = -123456;
    e.unsigned32 = 0xdeadbeef;
    e.signed16 = -300;
    e.unsigned16 = 65000;
    e.flag = true;
    e.byte = 200;
    e.letter = 'q';
    e.mode = kTestModeB;
    e.text = "hello";
    e.numbers = {1, -2, 3};
    e.raw = {9, 8, 7, 6, 5};
    e.names = {"", "a", "abcd"};
    e.points = {{1, 2, 3}, {4, 5, 6}};
    e.table = {{"one", {2}}, {"two", {4}}};
    e.ids = {5, 1, 3};
    e.reference.instanceID = 42;
    return e;
}

// One field of type T, the whole record.
template<class T>
struct Single
{
    // The braces value-initialize, so a scalar T starts at zero.
    T value{};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { transfer.Transfer(value, "value"); }
};

// Raw bytes whose size the record knows before it has the buffer.
struct TypelessRecord
{
    uint32_t size = 0;
    std::vector<uint8_t> buffer;
    // When false, a null pointer is passed for the bytes while the size still goes through; the
    // field after them then shows whether the position is right.
    bool keepBytes = true;
    int32_t after = 0;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Reading sets size here, so the buffer can be resized only after this call and must be
        // before the bytes arrive. For writing, the caller keeps size and buffer in step.
        transfer.TransferTypelessData(size, "m_Data");
        if constexpr (TransferFunction::IsReading())
            buffer.resize(size);
        transfer.TransferTypelessDataBytes(size, keepBytes ? buffer.data() : nullptr);
        transfer.Transfer(after, "after");
    }
};
