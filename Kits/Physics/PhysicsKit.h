#pragma once
#include <cstddef>
#include <vector>
#include "Kits/Physics/CookingKit.h"
#include "Kits/Physics/PhysicsCooking.h"
#include "Kits/Physics/PhysicsTypes.h"

namespace Physics
{
class Scene;

// Where the library's memory comes from: 16-byte aligned blocks.
class Allocator
{
public:
    virtual ~Allocator() = default;
    virtual void* Allocate(size_t size) = 0;
    virtual void Free(void* memory) = 0;
};

// Where the kit's reports go. Warnings carry kWarning.
class OutputStream
{
public:
    virtual ~OutputStream() = default;
    virtual void ReportError(int code, const char* message, const char* file, int line) = 0;
    // Non-zero asks the caller to stop; the kit goes on either way.
    virtual int ReportAssertViolation(const char* message, const char* file, int line) = 0;
    virtual void Print(const char* message) = 0;
};

// The SDK: the parameters and the scenes. One at a time, main thread only.
class Kit
{
public:
    // The library's memory is hooked to the allocator before its first object, for
    // the rest of the process: the allocator must outlive every library object.
    // Null when start-up is refused.
    static Kit* Create(Allocator& allocator, OutputStream& output);
    // Makes Create refuse, as a kit that cannot start does.
    static void SetRefuseStartUp(bool refuse);
    // Releases the scenes left too.
    void Release();

    // Numbers outside 0..kParameterCount-1 are refused with the error.
    bool SetParameter(int parameter, float value);
    float GetParameter(int parameter) const;

    // Null when the description is refused. The scene simulates on the calling thread.
    Scene* CreateScene();
    void ReleaseScene(Scene& scene);

    // The caller releases the skeleton after every shape using it.
    CCDSkeleton* CreateCCDSkeleton(const TriangleMeshDesc& mesh);
    void ReleaseCCDSkeleton(CCDSkeleton& skeleton);

    // Cooks and makes collision meshes; installed as the engine's cooking kit.
    CookingKit& GetCooking() { return m_Cooking; }

    OutputStream& GetOutput() { return m_Output; }
    void Report(int code, const char* message, const char* file, int line) { m_Output.ReportError(code, message, file, line); }

private:
    explicit Kit(OutputStream& output);
    ~Kit();

    OutputStream& m_Output;
    Cooking m_Cooking;
    float m_Parameters[kParameterCount];
    std::vector<Scene*> m_Scenes;
};
}
