/*
 * Runs the audio system: it keeps tables of sounds, channels, groups, units and reverbs, gives out
 * handles to them and mixes blocks for an output. API calls edit the tables under the state lock
 * and set m_Dirty where the mixer should look again. The output pulls MixBlock, which mixes from a
 * snapshot without the state lock, then writes results back. Code that needs both locks takes the
 * block lock first. Objects can be created and played only after Init has succeeded, and Close
 * empties the tables.
 */
#include "Kits/Audio/AudioSystem.h"

#include "Kits/Audio/AudioKitSettings.h"
#include "Kits/Audio/AudioLaws.h"
#include "Kits/Audio/AudioObjects.h"
#include "Kits/Audio/ChannelFeed.h"
#include "Kits/Audio/MemoryOutput.h"
#include "Kits/Audio/NoSoundOutput.h"
#include "Kits/Audio/SoundDecoder.h"
#include "Kits/Audio/SoundFileRange.h"
#include "Kits/Audio/UserStreamDecoder.h"
#include "Kits/Audio/SDLAudioOutput.h"
#include "Kits/Audio/WavWriterOutput.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Audio
{
namespace
{
    // A handle names a live object only when it is this system's, in range, in use and of the
    // slot's current generation.
    template<class Slot>
    Slot* ResolveSlot(const System* system, const ObjectHandle& handle, std::vector<Slot>& slots)
    {
        // The generation tells a reused slot from the object that had it before: a handle to slot
        // 3 of generation 7 fails once the slot is taken again as generation 9.
        if (handle.system != system || handle.slot >= slots.size())
            return nullptr;
        // The result points into the vector, so it holds only under the state lock and until the
        // table grows.
        Slot& slot = slots[handle.slot];
        return slot.used && slot.generation == handle.generation ? &slot : nullptr;
    }

    bool IsFinite(const Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // Unlisted kinds fall back to the silent output, so m_Output is never null and the driver
    // calls can use it without a check.
    std::unique_ptr<Output> MakeOutput(const KitSettings& settings)
    {
        switch (settings.output)
        {
        case OutputKind::Memory:
            return std::make_unique<MemoryOutput>(settings.memoryDriverCount, settings.memoryDriverSpeakerMode);
        case OutputKind::WavWriter:
            return std::make_unique<WavWriterOutput>(settings.wavPath);
        case OutputKind::SDL:
            return std::make_unique<SDLAudioOutput>();
        default:
            return std::make_unique<NoSoundOutput>();
        }
    }

    // The bits a channel copies from its sound when it starts. How the sound was opened or stored
    // stays with the sound.
    const uint32_t kChannelModeBits = kModeLoopOff | kModeLoopNormal | kMode2D | kMode3D | kModeCustomRolloff;
    // 2 GiB, which keeps byte counts within uint32_t.
    const uint32_t kMaxSoundBytes = 0x80000000u;
}

// A non-zero answer for the named call is returned as its result. The switch stands first in a
// method, so a forced failure leaves nothing half done.
#define AUDIO_TEST_SWITCH(name) \
    if (const int failure = GetOperationFailure(name)) \
        return Result(failure)

// The output exists from here on, so drivers can be listed and chosen before Init.
System::System()
{
    const KitSettings settings = GetKitSettings();
    m_Output = MakeOutput(settings);
    m_State.outputRate = settings.outputRate;
}

System::~System()
{
    Close();
}

Result System::Create(System** system)
{
    AUDIO_TEST_SWITCH("System::Create");
    if (!system)
        return kErrInvalidParameter;
    *system = new System();
    return kOK;
}

// The object deletes itself, so it must have come from Create and must not be used after this
// call.
Result System::Release()
{
    delete this;
    return kOK;
}

Result System::GetNumDrivers(int* count)
{
    AUDIO_TEST_SWITCH("System::GetNumDrivers");
    if (!count)
        return kErrInvalidParameter;
    *count = m_Output->GetDriverCount();
    return kOK;
}

Result System::GetDriver(int* driver)
{
    AUDIO_TEST_SWITCH("System::GetDriver");
    if (!driver)
        return kErrInvalidParameter;
    *driver = m_Driver;
    return kOK;
}

Result System::SetDriver(int driver)
{
    AUDIO_TEST_SWITCH("System::SetDriver");
    // The range is that of the current output, so a number has to be chosen after SetOutput, not
    // before.
    if (driver < 0 || driver >= m_Output->GetDriverCount())
        return kErrInvalidParameter;
    m_Driver = driver;
    return kOK;
}

Result System::GetDriverCaps(int driver, int* speakerMode)
{
    AUDIO_TEST_SWITCH("System::GetDriverCaps");
    if (driver < 0 || driver >= m_Output->GetDriverCount() || !speakerMode)
        return kErrInvalidParameter;
    *speakerMode = m_Output->GetDriverSpeakerMode(driver);
    return kOK;
}

// The silent output is the one kind that can be asked for here; the others come from the kit
// settings in the constructor. A started output is in use, so the swap is refused after Init.
Result System::SetOutput(int type)
{
    AUDIO_TEST_SWITCH("System::SetOutput");
    if (m_Started)
        return kErrAlreadyStarted;
    if (type != kOutputNoSound)
        return kErrInvalidParameter;
    m_Output = std::make_unique<NoSoundOutput>();
    // The old driver number may not exist on the new output.
    m_Driver = 0;
    return kOK;
}

Result System::SetSpeakerMode(int speakerMode)
{
    AUDIO_TEST_SWITCH("System::SetSpeakerMode");
    if (m_Started)
        return kErrAlreadyStarted;
    // Init sizes the mix by this channel count, so a mode that yields 0 is refused here.
    if (GetSpeakerModeChannels(speakerMode) == 0)
        return kErrInvalidParameter;
    m_SpeakerMode = speakerMode;
    return kOK;
}

Result System::GetSpeakerMode(int* speakerMode)
{
    if (!speakerMode)
        return kErrInvalidParameter;
    *speakerMode = m_SpeakerMode;
    return kOK;
}

Result System::SetDSPBufferSize(uint32_t length, int count)
{
    AUDIO_TEST_SWITCH("System::SetDSPBufferSize");
    if (m_Started)
        return kErrAlreadyStarted;
    // A power of two shares no bit with the number below it: 1024 & 1023 is 0, while 1000 & 999 is
    // 992. Zero needs its own test, since it would pass the bit test.
    const bool powerOfTwo = length != 0 && (length & (length - 1)) == 0;
    if (!powerOfTwo || length < 64 || length > 8192 || count < 2 || count > 8)
        return kErrInvalidParameter;
    m_BufferLength = length;
    m_BufferCount = count;
    return kOK;
}

Result System::GetDSPBufferSize(uint32_t* length, int* count)
{
    AUDIO_TEST_SWITCH("System::GetDSPBufferSize");
    if (length)
        *length = m_BufferLength;
    if (count)
        *count = m_BufferCount;
    return kOK;
}

// Allowed after Init as well. StartFeed reads the size at each play, so a change reaches streams
// started later, not those already playing.
Result System::SetStreamBufferSize(uint32_t size, uint32_t unit)
{
    AUDIO_TEST_SWITCH("System::SetStreamBufferSize");
    if (size == 0 || (unit != kTimeUnitMilliseconds && unit != kTimeUnitPCM && unit != kTimeUnitBytes))
        return kErrInvalidParameter;
    m_StreamBufferSize = size;
    m_StreamBufferUnit = unit;
    return kOK;
}

Result System::GetStreamBufferSize(uint32_t* size, uint32_t* unit)
{
    if (size)
        *size = m_StreamBufferSize;
    if (unit)
        *unit = m_StreamBufferUnit;
    return kOK;
}

// Builds empty tables and a master group under both locks, then starts the output with the locks
// released, because the output may ask for its first block at once.
Result System::Init(int maxChannels, uint32_t flags, const InitRecord* record)
{
    AUDIO_TEST_SWITCH("System::Init");
    if (m_Started)
        return kErrAlreadyStarted;
    if (maxChannels < 1 || maxChannels > 4096)
        return kErrInvalidParameter;
    if (record)
        m_InitRecord = *record;
    {
        // MixBlock takes the locks in this same order; the reverse order could deadlock with it.
        Mutex::AutoLock block(m_BlockMutex);
        Mutex::AutoLock lock(m_StateMutex);
        m_State.outputChannels = GetSpeakerModeChannels(m_SpeakerMode);
        m_State.blockLength = m_BufferLength;
        ClearObjects();
        if (m_State.channels.size() < size_t(maxChannels))
            m_State.channels.resize(size_t(maxChannels));
        m_State.channels.resize(size_t(maxChannels));
        // Room for the full history is set aside now, so EndChannel's push_back does not have to
        // allocate during play.
        m_State.runs.reserve(kRecordedRuns);
        // ClearObjects has just freed the group slots, so the master group gets slot 0.
        const uint32_t master = TakeSlot(m_State.groups);
        GroupState& group = m_State.groups[master];
        group = GroupState();
        group.used = true;
        group.generation = NextGeneration();
        group.name = "master";
        m_State.masterGroup = master;
        m_Mixer.Configure(m_State.outputChannels, m_State.blockLength, m_State.channels.size());
        // The mixer needs a first view of the new tables, taken after Configure has set its sizes.
        m_Mixer.Snapshot(this, m_State);
        m_Clock.store(0);
    }
    OutputFormat format;
    format.rate = m_State.outputRate;
    format.channels = m_State.outputChannels;
    format.blockLength = m_State.blockLength;
    m_OutputError.clear();
    // Set before Start and taken back if that fails. The tables are emptied again too, so Init can
    // be tried once more.
    m_Started = true;
    if (!m_Output->Start(*this, format, m_OutputError))
    {
        m_Started = false;
        Mutex::AutoLock lock(m_StateMutex);
        ClearObjects();
        return kErrOutput;
    }
    return kOK;
}

// Callers hold the state lock. The tables keep their sizes and just the slots are reset, so old
// handles fail on the cleared used flag. Channels dropped here leave no entry in the run history,
// unlike those that go through EndChannel.
void System::ClearObjects()
{
    for (ChannelState& channel : m_State.channels)
    {
        channel.used = false;
        if (channel.feed)
            channel.feed->Retire();
        channel.feed.reset();
    }
    for (SoundState& sound : m_State.sounds)
        sound = SoundState();
    for (GroupState& group : m_State.groups)
        group = GroupState();
    for (UnitState& unit : m_State.units)
        unit = UnitState();
    for (ReverbState& reverb : m_State.reverbs)
        reverb = ReverbState();
    m_Dirty.store(true);
}

Result System::Close()
{
    AUDIO_TEST_SWITCH("System::Close");
    // Closing a system that is not running succeeds, so the destructor can call this after an
    // explicit Close.
    if (!m_Started)
        return kOK;
    // Stop waits for a block in progress, and that block needs both locks. Taking them before this
    // call could make the two wait for each other.
    m_Output->Stop();
    m_StreamThread.Stop();
    Mutex::AutoLock block(m_BlockMutex);
    Mutex::AutoLock lock(m_StateMutex);
    ClearObjects();
    // Replaces the mixer's view with the emptied tables, so it no longer refers to objects that
    // are gone.
    m_Mixer.Snapshot(this, m_State);
    m_Started = false;
    return kOK;
}

// Meant to be called regularly: it recomputes the 3D results of the channels in use from the
// current positions, and it is where the custom rolloff callback gets asked again.
Result System::Update()
{
    AUDIO_TEST_SWITCH("System::Update");
    if (!m_Started)
        return kErrNotStarted;
    {
        Mutex::AutoLock lock(m_StateMutex);
        for (size_t i = 0; i < m_State.channels.size(); ++i)
            if (m_State.channels[i].used)
                Refresh3D(uint32_t(i), true);
        m_Dirty.store(true);
    }
    // Runs after the state lock is dropped. The change is taken before the callback is tested, so
    // it is used up even when no callback is set.
    if (m_Output->TakeDeviceListChange() && m_Callback)
        m_Callback(this, kSystemCallbackDeviceListChanged, nullptr, nullptr);
    return kOK;
}

Result System::SetCallback(SystemCallback callback)
{
    AUDIO_TEST_SWITCH("System::SetCallback");
    m_Callback = callback;
    return kOK;
}

Result System::Set3DRolloffCallback(RolloffCallback callback)
{
    AUDIO_TEST_SWITCH("System::Set3DRolloffCallback");
    // Refresh3D reads the callback under this lock. A null callback leaves custom rolloff channels
    // at their last gain.
    Mutex::AutoLock lock(m_StateMutex);
    m_RolloffCallback = callback;
    return kOK;
}

Result System::Set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale)
{
    AUDIO_TEST_SWITCH("System::Set3DSettings");
    // The two scales may be 0, but distanceFactor must be above 0. The doppler and rolloff scales
    // reach a channel when it is next refreshed.
    if (!std::isfinite(dopplerScale) || !std::isfinite(distanceFactor) || !std::isfinite(rolloffScale)
        || dopplerScale < 0.0f || distanceFactor <= 0.0f || rolloffScale < 0.0f)
        return kErrInvalidParameter;
    Mutex::AutoLock lock(m_StateMutex);
    m_State.dopplerScale = dopplerScale;
    m_State.distanceFactor = distanceFactor;
    m_State.rolloffScale = rolloffScale;
    return kOK;
}

Result System::Set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                       const Vector* forward, const Vector* up)
{
    AUDIO_TEST_SWITCH("System::Set3DListenerAttributes");
    // There is one listener, with index 0.
    if (listener != 0)
        return kErrInvalidParameter;
    // All four vectors are checked before one is stored, so a bad value leaves the listener as it
    // was. A null vector means keep the old value.
    for (const Vector* v : { position, velocity, forward, up })
        if (v && !IsFinite(*v))
            return kErrInvalidParameter;
    Mutex::AutoLock lock(m_StateMutex);
    ListenerState& state = m_State.listener;
    if (position)
        state.position = *position;
    if (velocity)
        state.velocity = *velocity;
    if (forward)
        state.forward = *forward;
    if (up)
        state.up = *up;
    return kOK;
}

Result System::Get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up)
{
    if (listener != 0)
        return kErrInvalidParameter;
    Mutex::AutoLock lock(m_StateMutex);
    const ListenerState& state = m_State.listener;
    if (position)
        *position = state.position;
    if (velocity)
        *velocity = state.velocity;
    if (forward)
        *forward = state.forward;
    if (up)
        *up = state.up;
    return kOK;
}

Result System::GetMasterChannelGroup(ChannelGroup* group)
{
    AUDIO_TEST_SWITCH("System::GetMasterChannelGroup");
    if (!group)
        return kErrInvalidParameter;
    if (!m_Started)
        return kErrNotStarted;
    Mutex::AutoLock lock(m_StateMutex);
    *group = ChannelGroup(ObjectHandle{ this, m_State.masterGroup, m_State.groups[m_State.masterGroup].generation });
    return kOK;
}

Result System::CreateChannelGroup(const char* name, ChannelGroup* group)
{
    AUDIO_TEST_SWITCH("System::CreateChannelGroup");
    if (!group)
        return kErrInvalidParameter;
    if (!m_Started)
        return kErrNotStarted;
    Mutex::AutoLock lock(m_StateMutex);
    // TakeSlot may grow the table and move its elements, so the reference is made after it.
    const uint32_t slot = TakeSlot(m_State.groups);
    GroupState& state = m_State.groups[slot];
    state = GroupState();
    state.used = true;
    state.generation = NextGeneration();
    state.name = name ? name : "";
    // New groups hang below the master group, which also gives ReleaseGroup a valid parent to hand
    // members to.
    state.parentSlot = int(m_State.masterGroup);
    m_Dirty.store(true);
    *group = ChannelGroup(ObjectHandle{ this, slot, state.generation });
    return kOK;
}

Result System::GetSoftwareFormat(int* rate, int* outputChannels, int* maxInputChannels)
{
    AUDIO_TEST_SWITCH("System::GetSoftwareFormat");
    if (rate)
        *rate = m_State.outputRate;
    // Taken from the chosen speaker mode, not from m_State, so the answer is already right before
    // Init copies the mode over.
    if (outputChannels)
        *outputChannels = GetSpeakerModeChannels(m_SpeakerMode);
    if (maxInputChannels)
        *maxInputChannels = 8;
    return kOK;
}

// Keeps the block lock after returning, so no block is mixed until UnlockDSP and several changes
// can land in the same block. The two calls must be paired on one thread; the output waits in the
// meantime.
Result System::LockDSP()
{
    AUDIO_TEST_SWITCH("System::LockDSP");
    m_BlockMutex.Lock();
    return kOK;
}

Result System::UnlockDSP()
{
    // There is no test switch in this method: a forced failure would return with the block lock
    // still held.
    m_BlockMutex.Unlock();
    return kOK;
}

Result System::GetDSPClock(uint32_t* high, uint32_t* low)
{
    AUDIO_TEST_SWITCH("System::GetDSPClock");
    // Read once and then split, so both halves belong to the same moment. A clock of 4294968320
    // gives high 1 and low 1024.
    const uint64_t clock = m_Clock.load();
    if (high)
        *high = uint32_t(clock >> 32);
    if (low)
        *low = uint32_t(clock);
    return kOK;
}

namespace
{
    bool IsRecordValid(const CreateSoundInfo& info)
    {
        // A format with no PCM size is refused here, which keeps the frame size that later divides
        // byte counts above 0.
        return BytesPerSample(info.format) != 0 && info.channels >= 1 && info.channels <= 8
            && info.defaultFrequency >= 8000 && info.defaultFrequency <= 192000;
    }

    // PCM frames as the record describes them.
    Result MakeRawSample(const uint8_t* data, size_t size, const CreateSoundInfo* info, SoundState* state)
    {
        if (!info || !IsRecordValid(*info))
            return kErrInvalidParameter;
        // Only whole frames are kept. For 16-bit stereo a frame is 4 bytes, so 4098 bytes give
        // 1024 frames and the last 2 bytes are dropped.
        const size_t frameBytes = size_t(BytesPerSample(info->format) * info->channels);
        const size_t frames = size / frameBytes;
        if (frames == 0)
            return kErrInvalidParameter;
        state->bytes = std::make_shared<std::vector<uint8_t>>(data, data + frames * frameBytes);
        state->type = kSoundTypeRaw;
        state->format = info->format;
        state->fileFormat = info->format;
        state->channels = info->channels;
        state->rate = info->defaultFrequency;
        state->frames = uint32_t(frames);
        return kOK;
    }

    // Decodes the whole sound to floats at creation, so playing it needs no decoder. The type is
    // taken from the decoder afterwards, because the caller may have passed the unknown type.
    Result MakeDecodedSample(int type, SampleBytes encoded, SoundState* state)
    {
        std::unique_ptr<SoundDecoder> decoder;
        const Result opened = SoundDecoder::Open(type, std::move(encoded), nullptr, &decoder);
        if (opened != kOK)
            return opened;
        auto decoded = std::make_shared<std::vector<uint8_t>>();
        uint32_t frames = 0;
        if (!DecodeAll(*decoder, kMaxSoundBytes, decoded.get(), &frames))
            return kErrBadFile;
        state->bytes = std::move(decoded);
        state->type = decoder->GetType();
        state->format = kFormatFloat;
        state->fileFormat = decoder->GetFileFormat();
        state->channels = decoder->GetChannels();
        state->rate = decoder->GetRate();
        state->frames = frames;
        return kOK;
    }

    // Finds the length by decoding to the end and throwing the samples away, which leaves the
    // decoder used up. The result is capped at what fits kMaxSoundBytes as floats, 268435456
    // frames for stereo.
    uint32_t CountFrames(SoundDecoder& decoder)
    {
        std::vector<float> chunk(size_t(4096) * size_t(decoder.GetChannels()));
        uint64_t frames = 0;
        uint32_t got;
        while ((got = decoder.Read(chunk.data(), 4096)) > 0 && frames <= kMaxSoundBytes)
            frames += got;
        return uint32_t(std::min<uint64_t>(frames, kMaxSoundBytes / (sizeof(float) * decoder.GetChannels())));
    }

    bool IsUserRecordValid(const CreateSoundInfo* info)
    {
        // The null test must come first, since the others read the record. The length is needed
        // because it alone says how many bytes to ask the reader for.
        return info && info->readCallback && IsRecordValid(*info) && info->length != 0 && info->length <= kMaxSoundBytes;
    }

    bool HasDecoder(int type)
    {
        return type == kSoundTypeUnknown || type == kSoundTypeRaw || type == kSoundTypeWAV || type == kSoundTypeAIFF
            || type == kSoundTypeMPEG || type == kSoundTypeAudioQueue;
    }
}

// Sends user sounds to their own methods, stores raw PCM as it is, and decodes the rest now or per
// channel. The sound is built in a local state without the lock, since reading and decoding can
// take long; just the last step locks the table.
Result System::CreateSound(const char* nameOrData, uint32_t mode, const CreateSoundInfo* info, Sound* sound)
{
    AUDIO_TEST_SWITCH("System::CreateSound");
    if (!sound)
        return kErrInvalidParameter;
    if (!m_Started)
        return kErrNotStarted;
    if (mode & kModeOpenUser)
        return (mode & kModeStream) ? CreateUserStream(mode, info, sound) : CreateUserSample(mode, info, sound);
    const bool perChannel = (mode & (kModeStream | kModeCompressedSample)) != 0;
    const bool memory = (mode & kModeOpenMemory) != 0;
    // A bare pointer says nothing of its size, so a memory sound needs the record for its length.
    if (!nameOrData || (memory && !info))
        return kErrInvalidParameter;
    const int type = info ? info->suggestedSoundType : kSoundTypeUnknown;
    if (!HasDecoder(type))
        return kErrFormat;

    SoundState state;
    // Set this early because MakeDecodedPerChannel reads the mode to tell streams from compressed
    // samples.
    state.mode = mode;
    if (info)
        state.record = *info;
    std::vector<uint8_t> bytes;
    if (memory)
    {
        // The length covers the whole block, offset included: length 1000 with offset 200 leaves
        // 800 bytes of sound. An offset at or past the end would leave none.
        if (info->length == 0 || info->length > kMaxSoundBytes || info->fileOffset >= info->length)
            return kErrInvalidParameter;
        const uint8_t* begin = reinterpret_cast<const uint8_t*>(nameOrData) + info->fileOffset;
        if (type == kSoundTypeRaw && !perChannel)
        {
            const Result made = MakeRawSample(begin, info->length - info->fileOffset, info, &state);
            if (made != kOK)
                return made;
        }
        else
            bytes.assign(begin, reinterpret_cast<const uint8_t*>(nameOrData) + info->length);
    }
    else
    {
        const Result read = ReadFileRange(nameOrData, info ? info->fileOffset : 0, info ? info->length : 0, kMaxSoundBytes, &bytes);
        if (read != kOK)
            return read;
        if (type == kSoundTypeRaw && !perChannel)
        {
            const Result made = MakeRawSample(bytes.data(), bytes.size(), info, &state);
            if (made != kOK)
                return made;
        }
    }
    // Raw samples have their bytes by now; what remains still needs a decoder.
    if (!state.bytes)
    {
        auto encoded = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
        const Result made = perChannel ? MakeDecodedPerChannel(type, std::move(encoded), &state)
                                       : MakeDecodedSample(type, std::move(encoded), &state);
        if (made != kOK)
            return made;
    }
    state.mode = mode;
    state.userData = info ? info->userData : nullptr;

    Mutex::AutoLock lock(m_StateMutex);
    const uint32_t slot = TakeSlot(m_State.sounds);
    state.used = true;
    state.generation = NextGeneration();
    // The finished sound goes in as one move under the lock, so other threads never see it half
    // filled.
    m_State.sounds[slot] = std::move(state);
    *sound = Sound(ObjectHandle{ this, slot, m_State.sounds[slot].generation });
    return kOK;
}

// Callers hold the state lock, and the reference lasts until the table grows. frames stays 0,
// which makes PlaySound refuse the sound until a caller sets it. bytes is an empty vector, not
// null, because the size queries dereference it.
SoundState& System::TakeUserSound(uint32_t mode, const CreateSoundInfo& info, Sound* sound)
{
    const uint32_t slot = TakeSlot(m_State.sounds);
    SoundState& state = m_State.sounds[slot];
    state = SoundState();
    state.used = true;
    state.generation = NextGeneration();
    state.bytes = std::make_shared<std::vector<uint8_t>>();
    state.type = kSoundTypeUser;
    state.format = info.format;
    state.fileFormat = info.format;
    state.channels = info.channels;
    state.rate = info.defaultFrequency;
    state.mode = mode;
    state.userData = info.userData;
    *sound = Sound(ObjectHandle{ this, slot, state.generation });
    return state;
}

// Works in three steps: take a slot under the lock, run the reader without it, then lock again and
// store the result. The reader may be slow or call the API, so it must not run under the lock.
Result System::CreateUserSample(uint32_t mode, const CreateSoundInfo* info, Sound* sound)
{
    if (!IsUserRecordValid(info))
        return kErrInvalidParameter;
    const size_t frameBytes = size_t(BytesPerSample(info->format) * info->channels);
    // The slot is taken first: the reader is given the sound it fills.
    Sound made;
    {
        Mutex::AutoLock lock(m_StateMutex);
        TakeUserSound(mode, *info, &made);
    }
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    // The reader fills at most this much a call, in a zeroed buffer; an error ends the sound.
    const uint32_t kReadBytes = 16384;
    // A length of 40000 is read as 16384, 16384 and 7232 bytes.
    while (bytes->size() < info->length)
    {
        const uint32_t n = std::min<uint32_t>(kReadBytes, uint32_t(info->length - bytes->size()));
        const size_t at = bytes->size();
        bytes->resize(at + n, 0);
        if (info->readCallback(&made, bytes->data() + at, n) != kOK)
        {
            // The failed piece is dropped, but what earlier calls delivered is kept and can still
            // make a sound.
            bytes->resize(at);
            break;
        }
    }
    // An incomplete last frame is cut off.
    const size_t frames = bytes->size() / frameBytes;
    bytes->resize(frames * frameBytes);
    Mutex::AutoLock lock(m_StateMutex);
    // The lock was free while the reader ran, so the sound may have been released and must be
    // looked up again.
    SoundState* state = ResolveSound(made.GetHandle());
    if (!state)
        return kErrInvalidHandle;
    // Without one whole frame the slot is given back, and the caller's handle is left unwritten.
    if (frames == 0)
    {
        *state = SoundState();
        return kErrBadFile;
    }
    state->bytes = std::move(bytes);
    state->frames = uint32_t(frames);
    *sound = made;
    return kOK;
}

// The reader is not called here. The record is stored, and StartFeed builds a decoder from it for
// each play.
Result System::CreateUserStream(uint32_t mode, const CreateSoundInfo* info, Sound* sound)
{
    if (!IsUserRecordValid(info))
        return kErrInvalidParameter;
    // The stream thread mixes what the reader writes as it is: floats.
    if (info->format != kFormatFloat)
        return kErrFormat;
    // The record's length is in bytes: 352800 bytes of stereo floats are 44100 frames.
    const uint32_t frames = info->length / uint32_t(sizeof(float) * info->channels);
    if (frames == 0)
        return kErrInvalidParameter;
    Mutex::AutoLock lock(m_StateMutex);
    SoundState& state = TakeUserSound(mode, *info, sound);
    state.frames = frames;
    state.record = *info;
    state.decodedPerChannel = true;
    state.memoryBytes = StreamBufferBytes(info->channels);
    return kOK;
}

// Opens a decoder just to check the data, count its frames and learn its format, then lets it go.
// The sound keeps the encoded bytes, and each play opens its own decoder on them.
Result System::MakeDecodedPerChannel(int type, SampleBytes encoded, SoundState* state)
{
    std::unique_ptr<SoundDecoder> decoder;
    // The pointer is copied here, not moved, because the sound takes it over below.
    const Result opened = SoundDecoder::Open(type, encoded, &state->record, &decoder);
    if (opened != kOK)
        return opened;
    const uint32_t frames = CountFrames(*decoder);
    if (frames == 0)
        return kErrBadFile;
    state->bytes = std::move(encoded);
    state->type = decoder->GetType();
    state->format = kFormatFloat;
    state->fileFormat = decoder->GetFileFormat();
    state->channels = decoder->GetChannels();
    state->rate = decoder->GetRate();
    state->frames = frames;
    state->decodedPerChannel = true;
    // Must follow the move above, since a compressed sample is charged for its encoded bytes plus
    // one decoder's state. A stream is charged for its buffer alone.
    state->memoryBytes = (state->mode & kModeStream) ? StreamBufferBytes(state->channels)
                                                     : uint32_t(state->bytes->size()) + decoder->GetStateBytes();
    return kOK;
}

// Turns the stream buffer setting into bytes of float samples. 400 ms at an output rate of 44100
// is 17640 frames, or 141120 bytes for stereo. A size given in bytes is used as it is, whatever
// the channel count.
uint32_t System::StreamBufferBytes(int channels) const
{
    if (m_StreamBufferUnit == kTimeUnitBytes)
        return m_StreamBufferSize;
    // The products are made in 64 bits and capped at the end, so a huge setting cannot wrap round
    // to a small buffer.
    const uint64_t frames = m_StreamBufferUnit == kTimeUnitMilliseconds
        ? uint64_t(m_StreamBufferSize) * uint64_t(m_State.outputRate) / 1000u
        : uint64_t(m_StreamBufferSize);
    return uint32_t(std::min<uint64_t>(frames * sizeof(float) * uint64_t(channels), kMaxSoundBytes));
}

// Gives the channel a decoder of its own, so channels that share a compressed sample each keep
// their own place in it. The caller holds the state lock. If opening fails, the channel has no
// feed.
Result System::StartFeed(SoundState& sound, uint32_t soundSlot, ChannelState& channel)
{
    std::unique_ptr<SoundDecoder> decoder;
    if (sound.type == kSoundTypeUser)
        decoder = std::make_unique<UserStreamDecoder>(Sound(ObjectHandle{ this, soundSlot, sound.generation }), sound.record);
    else
    {
        const Result opened = SoundDecoder::Open(sound.type, sound.bytes, &sound.record, &decoder);
        if (opened != kOK)
            return opened;
    }
    const bool stream = (sound.mode & kModeStream) != 0;
    // A stream's buffer is at least one block. For stereo and blocks of 1024, 16384 bytes are 2048
    // frames and stay so, while 4096 bytes are 512 and are raised to 1024.
    const uint32_t frameBytes = uint32_t(sizeof(float) * sound.channels);
    // A stream decodes its buffer ahead; a compressed sample a block or two.
    const uint32_t ahead = stream ? std::max(StreamBufferBytes(sound.channels) / frameBytes, m_State.blockLength)
                                  : m_State.blockLength * 2;
    // The loop flag comes from the channel, so its mode must be set before this method is called.
    channel.feed = std::make_shared<ChannelFeed>(std::move(decoder), (channel.mode & kModeLoopNormal) != 0, ahead, &m_StreamThread);
    m_StreamThread.Add(channel.feed);
    return kOK;
}

// Finds a channel in every case: a free one first, otherwise the one with the highest priority
// number, and among equals the one started first. With priorities 128, 200, 200 and serials 5, 9,
// 7 the third is taken. Init makes at least one channel, so index 0 exists.
Result System::TakeChannel(uint32_t* slot)
{
    std::vector<ChannelState>& channels = m_State.channels;
    for (size_t i = 0; i < channels.size(); ++i)
        if (!channels[i].used)
        {
            *slot = uint32_t(i);
            return kOK;
        }
    size_t steal = 0;
    for (size_t i = 1; i < channels.size(); ++i)
    {
        const ChannelState& candidate = channels[i];
        const ChannelState& chosen = channels[steal];
        if (candidate.priority > chosen.priority || (candidate.priority == chosen.priority && candidate.serial < chosen.serial))
            steal = i;
    }
    // Ending it properly records its run and releases its unit or feed before the caller
    // overwrites the slot.
    EndChannel(this, m_State, uint32_t(steal));
    *slot = uint32_t(steal);
    return kOK;
}

// Starts a sound on a channel the system picks, which is why -1 is the one index accepted. The
// order matters: end the stream's old channel, take a slot, fill it in, then start the feed.
Result System::PlaySound(int channelIndex, const Sound& sound, bool paused, Channel* channel)
{
    AUDIO_TEST_SWITCH("System::PlaySound");
    if (!channel || channelIndex != -1)
        return kErrInvalidParameter;
    if (!m_Started)
        return kErrNotStarted;
    Mutex::AutoLock lock(m_StateMutex);
    SoundState* soundState = ResolveSound(sound.GetHandle());
    if (!soundState)
        return kErrInvalidHandle;
    // A user sample still being filled has nothing to play.
    if (soundState->frames == 0)
        return kErrUnsupported;
    // A stream plays on one channel at a time: a new play ends the old one.
    if (soundState->streamChannel >= 0 && (soundState->mode & kModeStream))
        EndChannel(this, m_State, uint32_t(soundState->streamChannel));
    uint32_t slot = 0;
    TakeChannel(&slot);
    ChannelState& state = m_State.channels[slot];
    // A full reset, so no volume, 3D setting or feed of the last sound carries over.
    state = ChannelState();
    state.used = true;
    state.generation = NextGeneration();
    // Serials rise with each play, so the lowest one marks the oldest channel when TakeChannel has
    // to steal.
    state.serial = m_State.nextSerial++;
    state.soundSlot = sound.GetHandle().slot;
    state.mode = soundState->mode & kChannelModeBits;
    // A sound that does not ask for 3D plays as 2D, so a new channel has one of the two bits.
    if ((state.mode & kMode3D) == 0)
        state.mode |= kMode2D;
    state.frequency = float(soundState->rate);
    state.paused = paused;
    state.groupSlot = m_State.masterGroup;
    if (soundState->decodedPerChannel)
    {
        const Result started = StartFeed(*soundState, sound.GetHandle().slot, state);
        if (started != kOK)
        {
            // The slot goes back to the free ones. A channel that was stolen for this play stays
            // ended.
            state.used = false;
            return started;
        }
        // Just streams are tied to one channel; a compressed sample may play on many at once.
        if (soundState->mode & kModeStream)
            soundState->streamChannel = int(slot);
    }
    // The rolloff callback is not asked during a play, so a custom rolloff channel starts with its
    // default gain of 1.
    Refresh3D(slot, false);
    m_Dirty.store(true);
    *channel = Channel(ObjectHandle{ this, slot, state.generation });
    return kOK;
}

// Plays a unit as a sound source. A unit is either in a group's chain or on a channel, so it
// leaves its chain first, and one already on a channel is refused.
Result System::PlayDSP(int channelIndex, const DSP& unit, bool paused, Channel* channel)
{
    AUDIO_TEST_SWITCH("System::PlayDSP");
    if (!channel || channelIndex != -1)
        return kErrInvalidParameter;
    if (!m_Started)
        return kErrNotStarted;
    Mutex::AutoLock lock(m_StateMutex);
    UnitState* unitState = ResolveUnit(unit.GetHandle());
    if (!unitState)
        return kErrInvalidHandle;
    if (unitState->generatorChannel >= 0)
        return kErrUnsupported;
    RemoveUnitFromChain(*unitState, unit.GetHandle().slot);
    uint32_t slot = 0;
    TakeChannel(&slot);
    ChannelState& state = m_State.channels[slot];
    state = ChannelState();
    state.used = true;
    state.generation = NextGeneration();
    state.serial = m_State.nextSerial++;
    // A unitSlot of 0 or more is what marks a generator channel; soundSlot means nothing on it.
    state.unitSlot = int(unit.GetHandle().slot);
    state.mode = kMode2D | kModeLoopOff;
    // A generator has no sample rate of its own, so it starts at the output's.
    state.frequency = float(m_State.outputRate);
    state.paused = paused;
    state.groupSlot = m_State.masterGroup;
    // The steal above may have freed this very unit's old channel: look it up again.
    m_State.units[unit.GetHandle().slot].generatorChannel = int(slot);
    m_Dirty.store(true);
    *channel = Channel(ObjectHandle{ this, slot, state.generation });
    return kOK;
}

// The description is copied into the unit. A new unit is in no group and on no channel, so it is
// not heard until it is added or played.
Result System::CreateDSP(const DSPDescription* description, DSP* unit)
{
    AUDIO_TEST_SWITCH("System::CreateDSP");
    if (!description || !unit)
        return kErrInvalidParameter;
    if (!m_Started)
        return kErrNotStarted;
    Mutex::AutoLock lock(m_StateMutex);
    const uint32_t slot = TakeSlot(m_State.units);
    UnitState& state = m_State.units[slot];
    state = UnitState();
    state.used = true;
    state.generation = NextGeneration();
    state.description = *description;
    m_Dirty.store(true);
    *unit = DSP(ObjectHandle{ this, slot, state.generation });
    return kOK;
}

Result System::CreateDSPByType(int type, DSP* unit)
{
    AUDIO_TEST_SWITCH("System::CreateDSPByType");
    if (!unit)
        return kErrInvalidParameter;
    if (type != kDSPTypeSFXReverb)
        return kErrUnsupported;
    DSPDescription description;
    std::strcpy(description.name, "SFX reverb");
    const Result created = CreateDSP(&description, unit);
    // CreateDSP leaves the type at 0, which stands for a unit made from a description, so the real
    // type is filled in afterwards. It has dropped the lock by then, which is why the lock is
    // taken again.
    if (created == kOK)
    {
        Mutex::AutoLock lock(m_StateMutex);
        m_State.units[unit->GetHandle().slot].type = type;
    }
    return created;
}

Result System::CreateReverb(Reverb* reverb)
{
    AUDIO_TEST_SWITCH("System::CreateReverb");
    if (!reverb)
        return kErrInvalidParameter;
    if (!m_Started)
        return kErrNotStarted;
    Mutex::AutoLock lock(m_StateMutex);
    const uint32_t slot = TakeSlot(m_State.reverbs);
    ReverbState& state = m_State.reverbs[slot];
    // A new reverb starts inactive, with both distances at 0, until its setters are called.
    state = ReverbState();
    state.used = true;
    state.generation = NextGeneration();
    *reverb = Reverb(ObjectHandle{ this, slot, state.generation });
    return kOK;
}

// Copies the ring out oldest first. When it is full and runStart is 10, the order is 10 to 255,
// then 0 to 9. Until then runStart is 0 and the order is plain. With no runs the loop is skipped,
// so there is no modulo by 0.
std::vector<ChannelRun> System::GetChannelRuns()
{
    Mutex::AutoLock lock(m_StateMutex);
    std::vector<ChannelRun> runs;
    for (size_t i = 0; i < m_State.runs.size(); ++i)
        runs.push_back(m_State.runs[(m_State.runStart + i) % m_State.runs.size()]);
    return runs;
}

// Called by the output for each block. The block lock is held throughout, which is what lets
// LockDSP and the release methods keep blocks out.
void System::MixBlock(float* out)
{
    Mutex::AutoLock block(m_BlockMutex);
    // Changes made since the last block need a new snapshot. With none, the one taken at the end
    // of that block is still good and this lock is skipped.
    if (m_Dirty.exchange(false))
    {
        Mutex::AutoLock lock(m_StateMutex);
        m_MixerLockCount.fetch_add(1);
        m_Mixer.Snapshot(this, m_State);
    }
    const uint64_t blockStart = m_Clock.load();
    // The state lock is not held by this method while it mixes, so API calls need not wait for a
    // whole block.
    m_Mixer.Mix(out, blockStart);
    m_Clock.store(blockStart + m_State.blockLength);
    Mutex::AutoLock lock(m_StateMutex);
    m_MixerLockCount.fetch_add(1);
    // Cleared under the lock because the snapshot below takes in whatever changed during the mix.
    // A change made after the unlock sets the flag again.
    m_Dirty.store(false);
    // Must come before the snapshot, so the next block starts from the results of this one.
    m_Mixer.WriteBack(this, m_State);
    m_Mixer.Snapshot(this, m_State);
}

// Like the four lookups after it, this needs the state lock held by the caller and gives null for
// a handle that no longer names a live object.
ChannelState* System::ResolveChannel(const ObjectHandle& handle)
{
    return ResolveSlot(this, handle, m_State.channels);
}

SoundState* System::ResolveSound(const ObjectHandle& handle)
{
    return ResolveSlot(this, handle, m_State.sounds);
}

GroupState* System::ResolveGroup(const ObjectHandle& handle)
{
    return ResolveSlot(this, handle, m_State.groups);
}

UnitState* System::ResolveUnit(const ObjectHandle& handle)
{
    return ResolveSlot(this, handle, m_State.units);
}

ReverbState* System::ResolveReverb(const ObjectHandle& handle)
{
    return ResolveSlot(this, handle, m_State.reverbs);
}

// Recomputes a 3D channel's pan, cone, doppler and distance gains from its place and the
// listener's. The caller holds the state lock. A 2D channel is left untouched.
void System::Refresh3D(uint32_t slot, bool askRolloff)
{
    ChannelState& channel = m_State.channels[slot];
    if ((channel.mode & kMode3D) == 0)
        return;
    const ListenerState& listener = m_State.listener;
    const Vector& source = channel.position3D;
    const float dx = source.x - listener.position.x;
    const float dy = source.y - listener.position.y;
    const float dz = source.z - listener.position.z;
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    channel.pan3D = ListenerPan(source, listener.position, listener.forward, listener.up);
    channel.coneGain = ConeGain(channel.coneOrientation, source, listener.position, channel.coneInside,
                                channel.coneOutside, channel.coneOutsideVolume);
    // The system's scale and the channel's level are multiplied, so 0 in either one makes the
    // scale 0.
    channel.doppler = DopplerFactor(source, channel.velocity3D, listener.position, listener.velocity,
                                    m_State.dopplerScale * channel.dopplerLevel);
    // Without the custom bit the built-in law sets the gain. With it the callback decides, and if
    // it is not asked, the channel keeps its last gain.
    if ((channel.mode & kModeCustomRolloff) == 0)
    {
        channel.distanceGain = DistanceGain(distance, channel.minDistance, m_State.rolloffScale);
    }
    else if (askRolloff && m_RolloffCallback)
    {
        Channel handle(ObjectHandle{ this, slot, channel.generation });
        const float gain = m_RolloffCallback(&handle, distance);
        // The callback may have stopped the channel; a non-finite answer is heard as silence.
        if (ResolveChannel(handle.GetHandle()))
            channel.distanceGain = std::isfinite(gain) ? gain : 0.0f;
    }
}

// The link is stored on both sides, in the group's chain and in the unit's groupSlot, so both are
// cleared together. Erasing keeps the order of the other units.
void System::RemoveUnitFromChain(UnitState& unit, uint32_t unitSlot)
{
    if (unit.groupSlot < 0)
        return;
    std::vector<uint32_t>& chain = m_State.groups[unit.groupSlot].unitSlots;
    for (size_t i = 0; i < chain.size(); ++i)
        if (chain[i] == unitSlot)
        {
            chain.erase(chain.begin() + i);
            break;
        }
    unit.groupSlot = -1;
}

// Takes the unit out of its chain and ends its channel, but keeps the unit itself, so its handle
// stays good and it can be used again.
Result System::RemoveUnit(const ObjectHandle& handle)
{
    Mutex::AutoLock lock(m_StateMutex);
    UnitState* unit = ResolveUnit(handle);
    if (!unit)
        return kErrInvalidHandle;
    RemoveUnitFromChain(*unit, handle.slot);
    if (unit->generatorChannel >= 0)
        EndChannel(this, m_State, uint32_t(unit->generatorChannel));
    m_Dirty.store(true);
    return kOK;
}

// Holds the block lock all the way, so no block is being mixed while the unit goes away.
// RemoveUnit takes and drops the state lock itself, and it is taken again for the reset.
Result System::ReleaseUnit(const ObjectHandle& handle)
{
    Mutex::AutoLock block(m_BlockMutex);
    const Result removed = RemoveUnit(handle);
    if (removed != kOK)
        return removed;
    Mutex::AutoLock lock(m_StateMutex);
    m_State.units[handle.slot] = UnitState();
    m_Dirty.store(true);
    return kOK;
}

// Ends the sound's channels before the slot is cleared, because EndChannel still reads the sound's
// generation for the run it records.
Result System::ReleaseSound(const ObjectHandle& handle)
{
    Mutex::AutoLock block(m_BlockMutex);
    Mutex::AutoLock lock(m_StateMutex);
    if (!ResolveSound(handle))
        return kErrInvalidHandle;
    for (size_t i = 0; i < m_State.channels.size(); ++i)
    {
        const ChannelState& channel = m_State.channels[i];
        // A generator's soundSlot keeps its default of 0, so without the unitSlot test, releasing
        // sound 0 would end generators too.
        if (channel.used && channel.unitSlot < 0 && channel.soundSlot == handle.slot)
            EndChannel(this, m_State, uint32_t(i));
    }
    m_State.sounds[handle.slot] = SoundState();
    m_Dirty.store(true);
    return kOK;
}

// Members outlive their group: its channels and child groups move up to its parent, and its units
// are left without a group.
Result System::ReleaseGroup(const ObjectHandle& handle)
{
    Mutex::AutoLock block(m_BlockMutex);
    Mutex::AutoLock lock(m_StateMutex);
    GroupState* group = ResolveGroup(handle);
    if (!group)
        return kErrInvalidHandle;
    // The master group has no parent to take its members, and new channels and groups are attached
    // to it, so it cannot be released.
    if (handle.slot == m_State.masterGroup)
        return kErrUnsupported;
    const int parent = group->parentSlot;
    for (ChannelState& channel : m_State.channels)
        if (channel.used && channel.groupSlot == handle.slot)
            channel.groupSlot = uint32_t(parent);
    for (GroupState& other : m_State.groups)
        if (other.used && other.parentSlot == int(handle.slot))
            other.parentSlot = parent;
    // Must run before the reset below, which empties the list of units.
    for (uint32_t unitSlot : group->unitSlots)
        m_State.units[unitSlot].groupSlot = -1;
    *group = GroupState();
    m_Dirty.store(true);
    return kOK;
}
}
