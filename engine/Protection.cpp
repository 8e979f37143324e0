#include "engine/Protection.h"

#include "engine/SystemInfo.h"
#include "framework/Handle.h"
#include "framework/Strings.h"
#include "framework/SystemCalls.h"

#include <string>

namespace
{
// Loads sfc.dll from the system folder and finds SfcIsFileProtected.
void LoadSfcLibrary(CLibrary& library)
{
    std::string path = GetSystemFilePath("sfc.dll");
    if (!path.empty() && library.Load(path.c_str()))
        SystemCalls().pfnSfcIsFileProtected = library.GetProc<PFN_SFC_IS_FILE_PROTECTED>("SfcIsFileProtected");
}

void ForgetSfc()
{
    SystemCalls().pfnSfcIsFileProtected = nullptr;
}

CSharedLibrary g_sfc(LoadSfcLibrary, ForgetSfc);
} // namespace

// Loaded before the application object runs and freed at the very end.
static CSfcLibraryHolder g_sfcHolder;

CSfcLibraryHolder::CSfcLibraryHolder() : m_use(g_sfc)
{
}

CSfcLibraryHolder::~CSfcLibraryHolder() = default;

BOOL IsProtectedFile(const char* pszPath)
{
    PFN_SFC_IS_FILE_PROTECTED pfnIsFileProtected = SystemCalls().pfnSfcIsFileProtected;
    if (pszPath == nullptr || *pszPath == '\0' || pfnIsFileProtected == nullptr)
        return FALSE;
    std::wstring wide = NameToWide(pszPath);
    return !wide.empty() && pfnIsFileProtected(nullptr, wide.c_str());
}
