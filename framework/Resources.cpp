#include "framework/Resources.h"

#include "framework/Strings.h"
#include "framework/SystemCalls.h"

namespace
{
LANGID g_wResourceLanguage = 0;

const void* LockedResource(HINSTANCE hInstance, HRSRC hResource, DWORD* pcbSize)
{
    // A loaded resource stays mapped as long as its module; there is nothing to free.
    HGLOBAL hData = hResource ? LoadResource(hInstance, hResource) : nullptr;
    const void* pData = hData ? LockResource(hData) : nullptr;
    if (pData != nullptr && pcbSize != nullptr)
        *pcbSize = SizeofResource(hInstance, hResource);
    return pData;
}

// A string-table block holds 16 texts, each a count of UTF-16 characters followed by as many characters,
// without a terminator.
std::string TextFromBlock(const void* pBlock, DWORD cbBlock, UINT nId)
{
    if (pBlock == nullptr)
        return std::string();
    const WCHAR* p = static_cast<const WCHAR*>(pBlock);
    const WCHAR* pEnd = p + cbBlock / sizeof(WCHAR);
    for (UINT nSkip = nId % 16; nSkip > 0 && p < pEnd; --nSkip)
        p += 1 + *p;
    if (p >= pEnd || *p == 0 || *p > pEnd - p - 1)
        return std::string();
    return WideToAnsi(p + 1, *p);
}

UINT BlockOf(UINT nId)
{
    return nId / 16 + 1;
}
} // namespace

HINSTANCE AfxGetResourceHandle()
{
    return GetModuleHandleA(nullptr);
}

LANGID ChooseResourceLanguage(LANGID wUiLanguage, UINT nCodePage)
{
    const LANGID wChinese = MAKELANGID(LANG_CHINESE, SUBLANG_CHINESE_SIMPLIFIED);
    const LANGID wEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
    if (wUiLanguage == 0)
        return nCodePage == 936 ? wChinese : wEnglish;
    // Singapore writes the simplified characters too. The texts reach the windows through the ANSI calls, which
    // would show them as question marks under any other code page.
    BOOL bSimplified = PRIMARYLANGID(wUiLanguage) == LANG_CHINESE &&
                       (SUBLANGID(wUiLanguage) == SUBLANG_CHINESE_SIMPLIFIED ||
                        SUBLANGID(wUiLanguage) == SUBLANG_CHINESE_SINGAPORE);
    return bSimplified && (nCodePage == 936 || nCodePage == CP_UTF8) ? wChinese : wEnglish;
}

LANGID AfxChooseResourceLanguage()
{
    // Kernel32's since Windows 2000: looked up, so that the 9x/Me line, which lacks it, still starts.
    typedef LANGID(WINAPI * PFN_GET_UI_LANGUAGE)();
    auto pfnGetUiLanguage = GetSystemProc<PFN_GET_UI_LANGUAGE>("kernel32.dll", "GetUserDefaultUILanguage");
    return ChooseResourceLanguage(pfnGetUiLanguage ? pfnGetUiLanguage() : 0, GetACP());
}

LANGID AfxGetResourceLanguage()
{
    if (g_wResourceLanguage == 0)
        g_wResourceLanguage = AfxChooseResourceLanguage();
    return g_wResourceLanguage;
}

void AfxSetResourceLanguage(LANGID wLanguage)
{
    g_wResourceLanguage = wLanguage;
}

const void* FindResourceData(HINSTANCE hInstance, LPCSTR pszType, UINT nId, LANGID wLanguage, DWORD* pcbSize)
{
    return LockedResource(hInstance, FindResourceExA(hInstance, pszType, MAKEINTRESOURCEA(nId), wLanguage), pcbSize);
}

const void* LoadResourceData(HINSTANCE hInstance, LPCSTR pszType, UINT nId, DWORD* pcbSize)
{
    if (const void* pData = FindResourceData(hInstance, pszType, nId, AfxGetResourceLanguage(), pcbSize))
        return pData;
    return LockedResource(hInstance, FindResourceA(hInstance, MAKEINTRESOURCEA(nId), pszType), pcbSize);
}

std::string LoadStdString(UINT nId)
{
    DWORD cbBlock = 0;
    const void* pBlock = LoadResourceData(AfxGetResourceHandle(), RT_STRING, BlockOf(nId), &cbBlock);
    return TextFromBlock(pBlock, cbBlock, nId);
}

std::string LoadStdString(UINT nId, LANGID wLanguage)
{
    DWORD cbBlock = 0;
    const void* pBlock = FindResourceData(AfxGetResourceHandle(), RT_STRING, BlockOf(nId), wLanguage, &cbBlock);
    return TextFromBlock(pBlock, cbBlock, nId);
}
