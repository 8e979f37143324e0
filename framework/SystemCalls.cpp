#include "framework/SystemCalls.h"

namespace
{
typedef LONG(WINAPI* PFN_REG_SET_VALUE_EX_W)(HKEY, LPCWSTR, DWORD, DWORD, const BYTE*, DWORD);

LONG WINAPI RegSetValueExWFound(HKEY hKey, LPCWSTR pszName, DWORD dwReserved, DWORD dwType, const BYTE* pData,
                                DWORD cbData)
{
    static const auto pfn = reinterpret_cast<PFN_REG_SET_VALUE_EX_W>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegSetValueExW")));
    return pfn != nullptr ? pfn(hKey, pszName, dwReserved, dwType, pData, cbData) : ERROR_CALL_NOT_IMPLEMENTED;
}
} // namespace

CSystemCalls& SystemCalls()
{
    static CSystemCalls calls = {MoveFileExA,      nullptr, TerminateProcess, LoadLibraryA, GetOpenFileNameA,
                                 SHBrowseForFolderA, RegSetValueExWFound};
    return calls;
}
