#include "engine/Protection.h"

#include "engine/Platform.h"

#include <string>

namespace
{
HMODULE g_hSfc = nullptr;
PFN_SFC_IS_FILE_PROTECTED g_pfnIsFileProtected = nullptr;
LONG g_nSfcUsers = 0;
} // namespace

// Loaded before the application object runs and freed at the very end.
static CSfcLibraryHolder g_sfcHolder;

BOOL LoadSfcLibrary()
{
    std::string path = GetSystemFilePath("sfc.dll");
    if (path.empty())
        return FALSE;
    g_hSfc = LoadLibraryA(path.c_str());
    if (g_hSfc == nullptr)
        return FALSE;
    g_pfnIsFileProtected =
        reinterpret_cast<PFN_SFC_IS_FILE_PROTECTED>(reinterpret_cast<void*>(GetProcAddress(g_hSfc, "SfcIsFileProtected")));
    return g_pfnIsFileProtected != nullptr;
}

CSfcLibraryHolder::CSfcLibraryHolder()
{
    if (g_hSfc == nullptr)
        LoadSfcLibrary();
    ++g_nSfcUsers;
}

CSfcLibraryHolder::~CSfcLibraryHolder()
{
    if (--g_nSfcUsers == 0 && g_hSfc != nullptr)
    {
        FreeLibrary(g_hSfc);
        g_hSfc = nullptr;
        g_pfnIsFileProtected = nullptr;
    }
}

BOOL IsProtectedFile(const char* pszPath)
{
    if (pszPath == nullptr || *pszPath == '\0' || g_pfnIsFileProtected == nullptr)
        return FALSE;
    int nWide = MultiByteToWideChar(CP_ACP, 0, pszPath, -1, nullptr, 0);
    if (nWide <= 0)
        return FALSE;
    std::wstring wide(nWide, L'\0');
    MultiByteToWideChar(CP_ACP, 0, pszPath, -1, &wide[0], nWide);
    return g_pfnIsFileProtected(nullptr, wide.c_str());
}

void SetSfcIsFileProtectedForTest(PFN_SFC_IS_FILE_PROTECTED pfn)
{
    g_pfnIsFileProtected = pfn;
}
