#include "engine/Wow64.h"

#include "framework/LongPath.h"
#include "framework/SystemCalls.h"

namespace
{
typedef BOOL(WINAPI* PFN_IS_WOW64_PROCESS)(HANDLE hProcess, PBOOL pbWow64);
typedef BOOL(WINAPI* PFN_WOW64_DISABLE)(PVOID* ppOldValue);
typedef BOOL(WINAPI* PFN_WOW64_REVERT)(PVOID pOldValue);

// Exported by XP and later only, so looked up at run time.
struct CWow64Entries
{
    CWow64Entries() : bWow64(FALSE), pfnDisable(nullptr), pfnRevert(nullptr)
    {
        HMODULE hKernel = GetModuleHandleA("kernel32.dll");
        auto pfnIsWow64 = GetProc<PFN_IS_WOW64_PROCESS>(hKernel, "IsWow64Process");
        if (pfnIsWow64 == nullptr || !pfnIsWow64(GetCurrentProcess(), &bWow64) || !bWow64)
        {
            bWow64 = FALSE;
            return;
        }
        pfnDisable = GetProc<PFN_WOW64_DISABLE>(hKernel, "Wow64DisableWow64FsRedirection");
        pfnRevert = GetProc<PFN_WOW64_REVERT>(hKernel, "Wow64RevertWow64FsRedirection");
        if (pfnDisable == nullptr || pfnRevert == nullptr)
            pfnDisable = nullptr;
    }

    BOOL bWow64;
    PFN_WOW64_DISABLE pfnDisable;
    PFN_WOW64_REVERT pfnRevert;
};

const CWow64Entries& Entries()
{
    static const CWow64Entries entries;
    return entries;
}
} // namespace

BOOL IsWow64()
{
    return Entries().bWow64;
}

CWow64RedirectionOff::CWow64RedirectionOff() : m_pOldValue(nullptr), m_bOff(FALSE)
{
    const CWow64Entries& entries = Entries();
    if (entries.pfnDisable != nullptr)
    {
        // The caller reads the error of the file operation that follows, not of this.
        DWORD dwError = GetLastError();
        m_bOff = entries.pfnDisable(&m_pOldValue);
        SetLastError(dwError);
    }
}

CWow64RedirectionOff::~CWow64RedirectionOff()
{
    if (m_bOff)
    {
        // Reverting must not overwrite the error of the operation inside the scope.
        DWORD dwError = GetLastError();
        Entries().pfnRevert(m_pOldValue);
        SetLastError(dwError);
    }
}

DWORD GetRealFileAttributes(const char* pszPath)
{
    CWow64RedirectionOff redirectionOff;
    return LongGetFileAttributes(pszPath);
}
