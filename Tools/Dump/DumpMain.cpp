// corvid-dump: prints data files as text, one after another.
#include <cstdio>
#include <string>
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Tools/Dump/SerializedFileDump.h"

namespace
{
// The classes whose fields can be shown; objects of any other class show their bytes.
void RegisterDumpClasses()
{
    RegisterMaximumClassID(kPlayerClassCount);
    NamedObject::RegisterClass();
    GlobalGameManager::RegisterClass();
    LevelGameManager::RegisterClass();
    InitializeClassRegistry();
}
}

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf(stderr, "usage: corvid-dump <data file>...\n");
        return 2;
    }
    RegisterDumpClasses();
    int status = 0;
    for (int i = 1; i < argc; ++i)
    {
        std::string text;
        if (!DumpSerializedFileAtPath(argv[i], text))
            status = 1;
        std::fputs(text.c_str(), status != 0 ? stderr : stdout);
    }
    return status;
}
