#pragma once
#include <cstdlib>
#include <string>
#include "Platform/PlatformFolders.h"
#include "Runtime/Utilities/File.h"

// A fresh sandbox home for one test, removed afterwards.
class WebTestHome
{
public:
    WebTestHome()
    {
        char pattern[] = "/tmp/corvid-web-XXXXXX";
        m_Folder = mkdtemp(pattern);
        PlatformSetHomeFolder(m_Folder);
    }
    ~WebTestHome()
    {
        PlatformSetHomeFolder(std::string());
        RemovePathRecursive(m_Folder);
    }
    WebTestHome(const WebTestHome&) = delete;
    WebTestHome& operator=(const WebTestHome&) = delete;

private:
    std::string m_Folder;
};
