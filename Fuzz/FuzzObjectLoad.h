#pragma once
#include <cstdint>
#include <string>
#include <unistd.h>
#include "Runtime/BaseClasses/ObjectRegistry.h"
#include "Runtime/Serialize/PathNamePersistentManager.h"
#include "Tools/SerializedFileWriter/SerializedFileWriter.h"

// The input as the stored data of one object of the class in a data file, loaded the way
// the player loads it: read, repaired by its consistency check, woken. Null when the
// file or the object does not load; the caller destroys what it gets.
class FuzzObjectLoad
{
public:
    FuzzObjectLoad() : m_Manager(2), m_Path("/tmp/corvid-fuzz-object-" + std::to_string(getpid())) {}
    ~FuzzObjectLoad()
    {
        m_Manager.CloseStream(m_Path);
        unlink(m_Path.c_str());
    }

    Object* Load(ClassID classID, const uint8_t* data, size_t size)
    {
        SerializedFileWriter writer;
        writer.AddObjectData(1, classID, SerializedFileWriter::Bytes(data, data + size));
        if (!writer.WriteFile(m_Path))
            return nullptr;
        return m_Manager.LoadObject(m_Manager.PathAndFileIDToInstanceID(m_Path, 1));
    }

private:
    PathNamePersistentManager m_Manager;
    std::string m_Path;
};
