/*
 * Exercises StatePacker, which moves values to or from a NetBitStream, together with the transform
 * and animation packing functions built on it. The last constructor argument picks the direction,
 * so one pack function both writes a state and reads it back into its references. With a record
 * vector the packer works by delta: a value that has not moved far enough from the baseline costs
 * one clear bit, and the filled record serves as the next baseline. With a null record the values
 * go out in full. Reads must repeat the types and order of the writes.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <vector>

#include "Kits/Networking/NetBitStream.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Transform.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Network/ObservedStatePacking.h"
#include "Runtime/Network/StatePacker.h"

namespace
{
// One send of a transform against a baseline; the baseline becomes what was packed.
struct TransformSender
{
    // Bytes recorded by the previous send, against which the next one is compared.
    std::vector<uint8_t> baseline;
    bool haveBaseline = false;

    // Resets the stream first, so afterwards it holds this send alone. Returns whether the packer
    // saw a change.
    bool Send(Transform& transform, NetBitStream& stream)
    {
        std::vector<uint8_t> record;
        stream.Reset();
        // Before the first send the baseline pointer is null, which makes values compare against
        // zero. The record is a separate vector because the old baseline is still being read while
        // the new one is filled.
        StatePacker packer(stream, &record, haveBaseline ? baseline.data() : nullptr, int32_t(baseline.size()), false);
        const bool changed = PackTransformState(transform, packer);
        // Swapped even when nothing changed, so the record has to carry the old value for whatever
        // was not sent.
        baseline.swap(record);
        haveBaseline = true;
        return changed;
    }
};

// The vector holds pointers, so references handed out earlier stay valid when it grows.
Transform& NewTransform(std::vector<std::unique_ptr<Transform>>& owned)
{
    owned.push_back(std::make_unique<Transform>(kMemBaseObject, kCreationModeNormal));
    return *owned.back();
}
}

TEST(StatePacker, DeltaPackingOfATransformSendsOnlyWhatCrossedItsThreshold)
{
    std::vector<std::unique_ptr<Transform>> owned;
    NetBitStream stream;

    // Unmoved: ten clear bits and the baseline kept.
    Transform& still = NewTransform(owned);
    still.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    TransformSender sender;
    EXPECT_TRUE(sender.Send(still, stream));
    const std::vector<uint8_t> first = sender.baseline;
    EXPECT_FALSE(sender.Send(still, stream));
    // Three position, four rotation and three scale components, one bit each.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 10u);
    EXPECT_EQ(stream.GetData()[0], 0);
    EXPECT_EQ(sender.baseline, first);

    // A drift below the threshold each send is sent once it adds up to it.
    Transform& drifting = NewTransform(owned);
    TransformSender drift;
    // Sets the baseline from the untouched transform; the result does not matter here.
    drift.Send(drifting, stream);
    std::vector<bool> sent;
    for (int i = 1; i <= 3; ++i)
    {
        // Against a baseline of 0, x = 0.000009 is held back and 0.000018 is sent. The baseline
        // then is 0.000018, so 0.000027 is again just 0.000009 away and is held back. Had the
        // baseline followed unsent values, the drift would never be sent.
        drifting.SetLocalTRS(Vector3f(0.000009f * float(i), 0, 0), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
        sent.push_back(drift.Send(drifting, stream));
    }
    EXPECT_EQ(sent, (std::vector<bool>{false, true, false}));

    // Exactly the threshold counts as moved; just below does not.
    struct Row { float from, to; bool sent; };
    const Row rows[] = {{0.0f, kRotationThreshold, true}, {-kRotationThreshold, 0.0f, true}, {0.0f, std::nextafter(kRotationThreshold, 0.0f), false}};
    for (const Row& row : rows)
    {
        float value = row.from;
        std::vector<uint8_t> baseline, record;
        // A temporary packer fills the baseline from the starting value. What it wrote to the
        // stream is dropped by the reset below.
        StatePacker(stream, &baseline, nullptr, 0, false).PackFloat(value, kRotationThreshold);
        value = row.to;
        stream.Reset();
        StatePacker packer(stream, &record, baseline.data(), int32_t(baseline.size()), false);
        packer.PackFloat(value, kRotationThreshold);
        EXPECT_EQ(packer.HasChanged(), row.sent) << row.from << " to " << row.to;
    }
}

TEST(StatePacker, AnInitialStateSendsZerosAsClearBitsAndTheReceiverReadsThemBack)
{
    std::vector<std::unique_ptr<Transform>> owned;
    Transform& source = NewTransform(owned);
    // z lies below the position threshold, so compared with zero it counts as unchanged.
    source.SetLocalTRS(Vector3f(0, 5, 0.000001f), Quaternionf(0, 0, 0, 1), Vector3f(1, 1, 1));
    NetBitStream stream;
    std::vector<uint8_t> sent;
    StatePacker writer(stream, &sent, nullptr, 0, false);
    EXPECT_TRUE(PackTransformState(source, writer));
    // Changed: y, w and the scale's three components; seven clear bits for the rest.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), 10u + 5u * 32u);

    Transform& target = NewTransform(owned);
    // Differs from the source in each position and scale component and in w, so a clear bit that
    // left the old value in place would show.
    target.SetLocalTRS(Vector3f(9, 9, 9), Quaternionf(0, 1, 0, 0), Vector3f(2, 2, 2));
    std::vector<uint8_t> received;
    StatePacker reader(stream, &received, nullptr, 0, true);
    PackTransformState(target, reader);
    EXPECT_TRUE(reader.IsOk());
    // z comes back as 0, not 0.000001: without a baseline a clear bit reads as zero.
    EXPECT_EQ(target.GetLocalPosition(), Vector3f(0, 5, 0));
    EXPECT_EQ(target.GetLocalScale(), Vector3f(1, 1, 1));
    EXPECT_EQ(target.GetLocalRotation().w, 1.0f);
    // Equality also means the sender recorded 0 for z, the value the receiver ended up with, and
    // not its own 0.000001.
    EXPECT_EQ(received, sent) << "both sides keep the same baseline";
}

TEST(StatePacker, BoolsCarryNoChangeBitAndAnimationStatesPackEnabledWeightAndTime)
{
    NetBitStream stream;
    // A bool takes one baseline byte, here 1 for true.
    std::vector<uint8_t> baseline{1};
    struct Row { bool value; bool changed; };
    for (const Row& row : {Row{true, false}, Row{false, true}})
    {
        stream.Reset();
        std::vector<uint8_t> record;
        bool value = row.value;
        StatePacker packer(stream, &record, baseline.data(), 1, false);
        packer.PackBool(value);
        // The single bit is the value itself, so the size is the same whether or not it changed.
        EXPECT_EQ(stream.GetNumberOfBitsUsed(), 1u);
        EXPECT_EQ(packer.HasChanged(), row.changed);
        EXPECT_EQ(record, std::vector<uint8_t>{uint8_t(row.value)});
    }

    // States read the time manager's clock when enabled.
    TimeManager time(kMemBaseObject, kCreationModeNormal);
    // Has to be registered before SetEnabled below, which reads the clock through this index.
    SetManagerByIndex(kManagerTimeManager, &time);
    Animation animation(kMemBaseObject, kCreationModeNormal);
    AnimationState& walk = animation.AddState("walk", nullptr, 0.0, 0);
    AnimationState& run = animation.AddState("run", nullptr, 0.0, 0);
    walk.SetEnabled(true);
    walk.SetWeight(0.5f);
    stream.Reset();
    std::vector<uint8_t> sent;
    StatePacker writer(stream, &sent, nullptr, 0, false);
    PackAnimationState(animation, writer);
    // walk: enabled, weight changed, time unchanged; run: all clear.
    EXPECT_EQ(stream.GetNumberOfBitsUsed(), (1u + 33u + 1u) + (1u + 1u + 1u));

    // Moves both states away from what was written, so the checks below pass only if the read puts
    // the values back.
    walk.SetEnabled(false);
    walk.SetWeight(0.0f);
    run.SetTime(2.0);
    std::vector<uint8_t> received;
    StatePacker deltaReader(stream, &received, nullptr, 0, true);
    PackAnimationState(animation, deltaReader);
    EXPECT_TRUE(deltaReader.IsOk());
    EXPECT_TRUE(walk.IsEnabled());
    EXPECT_EQ(walk.GetWeight(), 0.5f);
    EXPECT_EQ(run.GetTime(), 0.0);
    // The manager is a local of this test, so the global slot is cleared before it goes out of
    // scope.
    SetManagerByIndex(kManagerTimeManager, nullptr);
}

TEST(StatePacker, AStateThatFailsToReadOrIsNotFiniteIsRejectedWholeAndAZeroRotationIsIdentity)
{
    std::vector<std::unique_ptr<Transform>> owned;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row { const char* what; Vector3f position; Quaternionf rotation; uint32_t keepBits; bool applied; };
    // A keepBits of 0 means the stream is not cut. Forty bits end inside the second position
    // component, so x can be read and y cannot.
    const Row rows[] = {
        {"whole state", Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 0, true},
        {"truncated", Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), 40, false},
        {"NaN position", Vector3f(nan, 2, 3), Quaternionf(0, 0, 0, 1), 0, false},
        {"infinite rotation", Vector3f(1, 2, 3), Quaternionf(inf, 0, 0, 1), 0, false},
        {"zero rotation", Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 0), 0, true},
    };
    for (const Row& row : rows)
    {
        // Written without delta, as an arriving mode-2 state.
        NetBitStream stream;
        StatePacker writer(stream, nullptr, nullptr, 0, false);
        Vector3f position = row.position, scale(1, 1, 1);
        Quaternionf rotation = row.rotation;
        // Packed by hand in the order PackTransformState reads: position, rotation, scale. This
        // way NaN, infinity and the zero rotation reach the reader without passing through a
        // Transform first.
        writer.PackVector3(position, kPositionThreshold);
        writer.PackQuaternion(rotation, kRotationThreshold);
        writer.PackVector3(scale, kPositionThreshold);
        if (row.keepBits != 0)
            stream.Truncate(row.keepBits);

        Transform& target = NewTransform(owned);
        // Unlike the values in the rows, so a state applied in part would show up in the position
        // or rotation.
        target.SetLocalTRS(Vector3f(7, 7, 7), Quaternionf(0, 1, 0, 0), Vector3f(2, 2, 2));
        StatePacker reader(stream, nullptr, nullptr, 0, true);
        PackTransformState(target, reader);
        // A value that is not finite clears ok just as running out of bits does.
        EXPECT_EQ(reader.IsOk(), row.applied) << row.what;
        EXPECT_EQ(target.GetLocalPosition(), row.applied ? row.position : Vector3f(7, 7, 7)) << row.what;
        // The zero rotation row expects identity too, not the four zeros it sent. Comparing w and
        // y is enough to tell identity from the starting rotation.
        const Quaternionf expected = row.applied ? Quaternionf(0, 0, 0, 1) : Quaternionf(0, 1, 0, 0);
        EXPECT_EQ(target.GetLocalRotation().w, expected.w) << row.what;
        EXPECT_EQ(target.GetLocalRotation().y, expected.y) << row.what;
    }
}

TEST(StatePacker, FullValuesRoundTripAndAShortBaselineReadsAsZero)
{
    NetBitStream stream;
    int32_t number = -5;
    uint32_t unsignedNumber = 0xDEADBEEF;
    uint8_t byte = 200;
    float value = 1.25f;
    NetworkViewID id = NetworkViewID::Scene(12);
    uint8_t block[3] = {1, 2, 3};
    StatePacker writer(stream, nullptr, nullptr, 0, false);
    writer.PackInt(number);
    writer.PackInt(unsignedNumber);
    writer.PackByte(byte);
    writer.PackFloat(value, kPositionThreshold);
    writer.PackViewID(id);
    writer.PackBytes(block, 3);
    // With no baseline to compare with, the values count as changed.
    EXPECT_TRUE(writer.HasChanged());
    EXPECT_EQ(stream.GetData()[0], 0xFF) << "big-endian: -5 starts with 0xFF";

    int32_t readNumber = 0;
    uint32_t readUnsigned = 0;
    uint8_t readByte = 0;
    float readValue = 0;
    NetworkViewID readID;
    uint8_t readBlock[3] = {};
    StatePacker reader(stream, nullptr, nullptr, 0, true);
    reader.PackInt(readNumber);
    reader.PackInt(readUnsigned);
    reader.PackByte(readByte);
    reader.PackFloat(readValue, kPositionThreshold);
    reader.PackViewID(readID);
    reader.PackBytes(readBlock, 3);
    EXPECT_TRUE(reader.IsOk());
    EXPECT_EQ(readNumber, -5);
    EXPECT_EQ(readUnsigned, 0xDEADBEEFu);
    EXPECT_EQ(readByte, 200);
    EXPECT_EQ(readValue, 1.25f);
    EXPECT_EQ(readID, id);
    EXPECT_EQ(std::vector<uint8_t>(readBlock, readBlock + 3), (std::vector<uint8_t>{1, 2, 3}));
    // The six reads above used up the stream, so one more byte is not there.
    reader.PackBytes(readBlock, 1);
    EXPECT_FALSE(reader.IsOk()) << "a block past the end clears ok";

    // A baseline two bytes short of an int reads as 0: 0 is unchanged, 5 is sent.
    const uint8_t shortBaseline[2] = {5, 0};
    for (int32_t next : {0, 5})
    {
        stream.Reset();
        std::vector<uint8_t> record;
        StatePacker packer(stream, &record, shortBaseline, 2, false);
        packer.PackInt(next);
        EXPECT_EQ(packer.HasChanged(), next != 0);
        // The record is a full four bytes even when the baseline was short or the value was not
        // sent, so the next delta has a complete int.
        EXPECT_EQ(record.size(), 4u);
    }
}
