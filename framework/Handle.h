#pragma once

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>

// Owns a kernel handle closed with CloseHandle: a file, mapping, process, token, mutex or event.
// The functions that return INVALID_HANDLE_VALUE on failure (CreateFile) and those that return null both fit.
class CHandle
{
public:
    CHandle() = default;
    explicit CHandle(HANDLE h) : m_h(h) {}
    ~CHandle() { Close(); }
    CHandle(const CHandle&) = delete;
    CHandle& operator=(const CHandle&) = delete;

    operator HANDLE() const { return m_h; }
    bool IsValid() const { return m_h != nullptr && m_h != INVALID_HANDLE_VALUE; }
    void Attach(HANDLE h)
    {
        Close();
        m_h = h;
    }
    void Close()
    {
        if (IsValid())
            ::CloseHandle(m_h);
        m_h = nullptr;
    }

private:
    HANDLE m_h = nullptr;
};

// Owns a search of FindFirstFile.
class CFindFile
{
public:
    CFindFile() = default;
    ~CFindFile() { Close(); }
    CFindFile(const CFindFile&) = delete;
    CFindFile& operator=(const CFindFile&) = delete;

    BOOL FindFirst(const char* pszPattern, WIN32_FIND_DATAA* pData)
    {
        Close();
        m_hFind = ::FindFirstFileA(pszPattern, pData);
        return m_hFind != INVALID_HANDLE_VALUE;
    }
    BOOL FindNext(WIN32_FIND_DATAA* pData) const { return ::FindNextFileA(m_hFind, pData); }
    void Close()
    {
        if (m_hFind != INVALID_HANDLE_VALUE)
            ::FindClose(m_hFind);
        m_hFind = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_hFind = INVALID_HANDLE_VALUE;
};

// Owns an open registry key.
class CRegKey
{
public:
    CRegKey() = default;
    ~CRegKey() { Close(); }
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;

    operator HKEY() const { return m_hKey; }
    LONG Open(HKEY hParent, const char* pszName, REGSAM samDesired)
    {
        Close();
        LONG lResult = ::RegOpenKeyExA(hParent, pszName, 0, samDesired, &m_hKey);
        if (lResult != ERROR_SUCCESS)
            m_hKey = nullptr;
        return lResult;
    }
    LONG Create(HKEY hParent, const char* pszName, REGSAM samDesired)
    {
        Close();
        LONG lResult = ::RegCreateKeyExA(hParent, pszName, 0, nullptr, 0, samDesired, nullptr, &m_hKey, nullptr);
        if (lResult != ERROR_SUCCESS)
            m_hKey = nullptr;
        return lResult;
    }
    void Close()
    {
        if (m_hKey != nullptr)
            ::RegCloseKey(m_hKey);
        m_hKey = nullptr;
    }

private:
    HKEY m_hKey = nullptr;
};

// Owns a file mapping object.
class CFileMapping
{
public:
    CFileMapping() = default;
    ~CFileMapping() { Close(); }
    CFileMapping(const CFileMapping&) = delete;
    CFileMapping& operator=(const CFileMapping&) = delete;

    operator HANDLE() const { return m_handle; }
    BOOL Create(HANDLE hFile, DWORD dwProtect, DWORD dwMaximumSize)
    {
        m_handle.Attach(::CreateFileMappingA(hFile, nullptr, dwProtect, 0, dwMaximumSize, nullptr));
        return m_handle.IsValid();
    }
    void Close() { m_handle.Close(); }

private:
    CHandle m_handle;
};

// Owns a view of a file mapping.
class CMapView
{
public:
    CMapView() = default;
    ~CMapView() { Close(); }
    CMapView(const CMapView&) = delete;
    CMapView& operator=(const CMapView&) = delete;

    BOOL Map(HANDLE hMapping, DWORD dwDesiredAccess)
    {
        Close();
        m_pView = ::MapViewOfFile(hMapping, dwDesiredAccess, 0, 0, 0);
        return m_pView != nullptr;
    }
    char* GetData() const { return static_cast<char*>(m_pView); }
    void Close()
    {
        if (m_pView != nullptr)
            ::UnmapViewOfFile(m_pView);
        m_pView = nullptr;
    }

private:
    void* m_pView = nullptr;
};

// Owns a loaded library.
class CLibrary
{
public:
    constexpr CLibrary() = default;
    ~CLibrary() { Free(); }
    CLibrary(const CLibrary&) = delete;
    CLibrary& operator=(const CLibrary&) = delete;

    operator HMODULE() const { return m_hModule; }
    // By full path: a library of that name beside the program or in the current folder must not load in its place.
    BOOL Load(const char* pszPath)
    {
        Free();
        m_hModule = ::LoadLibraryA(pszPath);
        return m_hModule != nullptr;
    }
    void Attach(HMODULE hModule)
    {
        Free();
        m_hModule = hModule;
    }
    template <typename T> T GetProc(const char* pszName) const
    {
        return m_hModule ? reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(m_hModule, pszName))) : nullptr;
    }
    void Free()
    {
        if (m_hModule != nullptr)
            ::FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }

private:
    HMODULE m_hModule = nullptr;
};

// One library shared program-wide: the first Acquire that finds it not loaded loads it through pfnLoad, the last
// Release forgets its entry points through pfnForget and frees it. Acquire and Release run on one thread.
class CSharedLibrary
{
public:
    typedef void (*PFN_LOAD)(CLibrary& library);
    typedef void (*PFN_FORGET)();
    constexpr CSharedLibrary(PFN_LOAD pfnLoad, PFN_FORGET pfnForget) : m_pfnLoad(pfnLoad), m_pfnForget(pfnForget) {}
    CSharedLibrary(const CSharedLibrary&) = delete;
    CSharedLibrary& operator=(const CSharedLibrary&) = delete;

    HMODULE GetHandle() const { return m_library; }
    void Acquire()
    {
        if (m_library == nullptr)
            m_pfnLoad(m_library);
        ++m_nUsers;
    }
    void Release()
    {
        if (--m_nUsers == 0 && m_library != nullptr)
        {
            m_pfnForget();
            m_library.Free();
        }
    }

private:
    CLibrary m_library;
    PFN_LOAD m_pfnLoad;
    PFN_FORGET m_pfnForget;
    LONG m_nUsers = 0;
};

// Holds one use of a shared library for as long as it lives.
class CSharedLibraryUse
{
public:
    explicit CSharedLibraryUse(CSharedLibrary& library) : m_library(library) { m_library.Acquire(); }
    ~CSharedLibraryUse() { m_library.Release(); }
    CSharedLibraryUse(const CSharedLibraryUse&) = delete;
    CSharedLibraryUse& operator=(const CSharedLibraryUse&) = delete;

private:
    CSharedLibrary& m_library;
};

// Owns an item list that the shell allocated, and the shell's allocator that frees it (Windows 9x/Me has no other
// way to free one).
class CItemIdList
{
public:
    CItemIdList()
    {
        if (FAILED(::SHGetMalloc(&m_pMalloc)))
            m_pMalloc = nullptr;
    }
    ~CItemIdList()
    {
        Free();
        if (m_pMalloc != nullptr)
            m_pMalloc->Release();
    }
    CItemIdList(const CItemIdList&) = delete;
    CItemIdList& operator=(const CItemIdList&) = delete;

    BOOL HasAllocator() const { return m_pMalloc != nullptr; }
    operator LPCITEMIDLIST() const { return m_pidl; }
    void Attach(LPITEMIDLIST pidl)
    {
        Free();
        m_pidl = pidl;
    }
    void Free()
    {
        if (m_pidl != nullptr && m_pMalloc != nullptr)
            m_pMalloc->Free(m_pidl);
        m_pidl = nullptr;
    }

private:
    IMalloc* m_pMalloc = nullptr;
    LPITEMIDLIST m_pidl = nullptr;
};

// Owns the files dropped on a window, released with DragFinish.
class CDrop
{
public:
    explicit CDrop(HDROP hDrop) : m_hDrop(hDrop) {}
    ~CDrop()
    {
        if (m_hDrop != nullptr)
            ::DragFinish(m_hDrop);
    }
    CDrop(const CDrop&) = delete;
    CDrop& operator=(const CDrop&) = delete;

    operator HDROP() const { return m_hDrop; }

private:
    HDROP m_hDrop;
};
