#pragma once
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>

// Process-wide records of renamed field types and renamed fields, kept so that
// data written under an older name can be matched to today's field. The binary
// read path reads by the compiled field lists and never consults them.

struct CStringLess
{
    bool operator()(const std::string& a, const std::string& b) const { return strcmp(a.c_str(), b.c_str()) < 0; }
};

// (class name, new field name), ordered by class name, then field name.
typedef std::pair<std::string, std::string> ClassFieldName;
struct ClassFieldNameLess
{
    bool operator()(const ClassFieldName& a, const ClassFieldName& b) const
    {
        const int byClass = strcmp(a.first.c_str(), b.first.c_str());
        return byClass != 0 ? byClass < 0 : strcmp(a.second.c_str(), b.second.c_str()) < 0;
    }
};

// Old type name -> new type name; one old name may become several new ones.
typedef std::multimap<std::string, std::string, CStringLess> TypeNameConversions;
typedef std::set<std::string, CStringLess> OldFieldNames;
typedef std::map<ClassFieldName, OldFieldNames, ClassFieldNameLess> FieldNameConversions;

// A pair already recorded is not recorded twice.
void RegisterAllowTypeNameConversion(const char* oldTypeName, const char* newTypeName);
void RegisterAllowNameConversion(const char* className, const char* oldFieldName, const char* newFieldName);

bool IsAllowedTypeNameConversion(const char* oldTypeName, const char* newTypeName);
bool IsAllowedNameConversion(const char* className, const char* oldFieldName, const char* newFieldName);
// The older names of the class's field; null when it was never renamed.
const OldFieldNames* FindOldFieldNames(const char* className, const char* newFieldName);

const TypeNameConversions& GetTypeNameConversions();
const FieldNameConversions& GetFieldNameConversions();

// The engine's type renames; the persistent manager records them when it is made.
void RegisterPersistentTypeNameConversions();
// Start-up: the field renames of the engine's classes. A class that comes to own
// its rename may register it from its own class initialisation instead.
void RegisterEngineFieldNameConversions();
