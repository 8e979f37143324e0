#include "engine/WininitStore.h"

#include "engine/Platform.h"
#include "framework/Handle.h"
#include "framework/Path.h"
#include "framework/StdioFile.h"
#include "framework/Strings.h"

#include <cstring>
#include <utility>
#include <vector>

namespace
{
const char kRenameHeader[] = "[Rename]\r\n";
const DWORD kRenameHeaderLength = sizeof(kRenameHeader) - 1;
const DWORD kLineEndLength = 2;

std::string GetShortPath(const char* pszPath)
{
    char szShort[MAX_PATH];
    DWORD n = GetShortPathNameA(pszPath, szShort, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return pszPath;
    return szShort;
}

bool IsBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Trims white space at both ends; a trail byte of a double-byte character is never taken for a blank.
std::string Trim(const std::string& s)
{
    const char* p = s.c_str();
    while (IsBlank(static_cast<unsigned char>(*p)))
        ++p;
    const char* pEnd = p;
    for (const char* q = p; *q != '\0'; q = NextCharMultiByte(q))
    {
        if (!IsBlank(static_cast<unsigned char>(*q)))
            pEnd = NextCharMultiByte(q);
    }
    return std::string(p, pEnd);
}

// Where the line after the one at n starts; nEnd when it is the last.
DWORD NextLineStart(const char* pView, DWORD n, DWORD nEnd)
{
    const void* pNewLine = memchr(pView + n, '\n', nEnd - n);
    return pNewLine == nullptr ? nEnd : static_cast<DWORD>(static_cast<const char*>(pNewLine) - pView) + 1;
}

// The [Rename] header of the old contents: only at the start of a line and in any letter case, as the system reads
// section names; a zero byte ends neither a line nor the search. nEnd when there is none.
DWORD FindRenameHeader(const char* pView, DWORD nEnd)
{
    DWORD n = 0;
    while (n < nEnd)
    {
        if (nEnd - n >= kRenameHeaderLength && _strnicmp(pView + n, kRenameHeader, kRenameHeaderLength) == 0)
            return n;
        n = NextLineStart(pView, n, nEnd);
    }
    return nEnd;
}

// The start of the next section's header after the [Rename] header, or nEnd when none follows.
DWORD FindSectionEnd(const char* pView, DWORD nFrom, DWORD nEnd)
{
    DWORD n = nFrom;
    while (n < nEnd)
    {
        if (pView[n] == '[')
            return n;
        n = NextLineStart(pView, n, nEnd);
    }
    return nEnd;
}

// A last line without its line break would swallow what is appended after it, and the system would not
// see a header or a line glued to it; so it gets one. Returns the new end.
DWORD EndLastLine(char* pView, DWORD dwSize)
{
    if (dwSize == 0 || pView[dwSize - 1] == '\n')
        return dwSize;
    memcpy(pView + dwSize, "\r\n", kLineEndLength);
    return dwSize + kLineEndLength;
}

// The line that the system reads at the restart: "target=source" in short paths, NUL or DIRNUL for a delete.
std::string MakeRenameLine(const char* pszSource, const char* pszTarget)
{
    std::string left;
    if (pszTarget == nullptr || *pszTarget == '\0')
        left = IsExistingFolder(pszSource) ? "DIRNUL" : "NUL";
    else
        left = GetShortPath(pszTarget);
    return left + "=" + GetShortPath(pszSource) + "\r\n";
}

// WININIT.INI opened for writing and mapped larger than it is: the mapping grows the file by zero bytes, which
// give room for what is written and an end to every search. The file is cut to the length of its contents when
// the mapping goes.
class CMappedIni
{
public:
    CMappedIni() = default;
    ~CMappedIni() { Close(); }
    CMappedIni(const CMappedIni&) = delete;
    CMappedIni& operator=(const CMappedIni&) = delete;

    BOOL Map(const char* pszPath, DWORD nRoom);
    char* GetData() const { return m_view.GetData(); }
    // Closes the file, reporting failure with the error of the step that failed.
    BOOL Fail(DWORD dwError);
    void Close();

    DWORD m_dwSize = 0;  // the length of the contents

private:
    CHandle m_file;
    CFileMapping m_mapping;
    CMapView m_view;
};

BOOL CMappedIni::Map(const char* pszPath, DWORD nRoom)
{
    m_file.Attach(CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!m_file.IsValid())
        return FALSE;
    m_dwSize = GetFileSize(m_file, nullptr);
    if (m_dwSize == INVALID_FILE_SIZE)
        return Fail(GetLastError());
    if (m_dwSize > MAXDWORD - nRoom)
        return Fail(ERROR_FILE_TOO_LARGE);
    if (!m_mapping.Create(m_file, PAGE_READWRITE, m_dwSize + nRoom))
        return Fail(GetLastError());
    if (!m_view.Map(m_mapping, FILE_MAP_WRITE))
        return Fail(GetLastError());
    return TRUE;
}

BOOL CMappedIni::Fail(DWORD dwError)
{
    Close();
    SetLastError(dwError);
    return FALSE;
}

void CMappedIni::Close()
{
    m_view.Close();
    BOOL bGrown = m_mapping != nullptr;
    m_mapping.Close();
    if (bGrown)
    {
        SetFilePointer(m_file, static_cast<LONG>(m_dwSize), nullptr, FILE_BEGIN);
        SetEndOfFile(m_file);
    }
    m_file.Close();
}

// Where the line goes: at the end of the [Rename] section, which gets a header at the end of the file when there
// is none. A last line without its line break gets one first. pdwSize: the length, grown by what was written.
DWORD FindInsertionPoint(char* pView, DWORD* pdwSize)
{
    DWORD dwSize = *pdwSize;
    DWORD nHeader = FindRenameHeader(pView, dwSize);
    DWORD nInsert = nHeader < dwSize ? FindSectionEnd(pView, nHeader + kRenameHeaderLength, dwSize) : dwSize;
    if (nInsert == dwSize)
        nInsert = dwSize = EndLastLine(pView, dwSize);
    if (nHeader >= *pdwSize)
    {
        memcpy(pView + dwSize, kRenameHeader, kRenameHeaderLength);
        nInsert = dwSize += kRenameHeaderLength;
    }
    *pdwSize = dwSize;
    return nInsert;
}

// Moves what follows the insertion point out of the way and writes the line there; returns the new length.
DWORD InsertLine(char* pView, DWORD dwSize, DWORD nInsert, const std::string& line)
{
    DWORD n = static_cast<DWORD>(line.size());
    memmove(pView + nInsert + n, pView + nInsert, dwSize - nInsert);
    memcpy(pView + nInsert, line.data(), n);
    return dwSize + n;
}
} // namespace

std::string GetWindowsFilePath(const char* pszName)
{
    char szPath[MAX_PATH];
    UINT n = GetWindowsDirectoryA(szPath, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return std::string();
    std::string path(szPath);
    path += pszName;
    if (path.size() >= MAX_PATH)
        return std::string();
    return path;
}

BOOL WriteWininitRename(const char* pszSource, const char* pszTarget)
{
    std::string line = MakeRenameLine(pszSource, pszTarget);
    std::string path = GetWindowsFilePath("\\WinInit.Ini");
    if (path.empty())
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    CMappedIni ini;
    if (!ini.Map(path.c_str(), static_cast<DWORD>(line.size()) + kRenameHeaderLength + kLineEndLength))
        return FALSE;
    DWORD nInsert = FindInsertionPoint(ini.GetData(), &ini.m_dwSize);
    ini.m_dwSize = InsertLine(ini.GetData(), ini.m_dwSize, nInsert, line);
    ini.Close();
    return TRUE;
}

namespace
{
// The usable lines of the [Rename] section, in their order, as (target, source); a delete's target is empty.
std::vector<std::pair<std::string, std::string>> ReadRenameSection()
{
    std::vector<std::pair<std::string, std::string>> lines;
    std::string path = GetWindowsFilePath("\\wininit.ini");
    CStdioFile file;
    if (path.empty() || !file.Open(path.c_str(), CStdioFile::modeRead | CStdioFile::typeText | CStdioFile::shareDenyWrite))
        return lines;

    bool bInSection = false;
    std::string raw;
    while (file.ReadString(raw))
    {
        std::string line = Trim(raw);
        if (!bInSection)
        {
            bInSection = lstrcmpiA(line.c_str(), "[rename]") == 0;
            continue;
        }
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[')
            break;
        size_t nEquals = line.find('=');
        if (nEquals == std::string::npos)
            continue;
        std::string target = Trim(line.substr(0, nEquals));
        if (lstrcmpiA(target.c_str(), "NUL") == 0 || lstrcmpiA(target.c_str(), "DIRNUL") == 0)
            target.clear();
        lines.emplace_back(target, Trim(line.substr(nEquals + 1)));
    }
    return lines;
}
} // namespace

void ReadWininitRenames(CEntryArray& entries)
{
    std::vector<std::pair<std::string, std::string>> lines = ReadRenameSection();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        std::string target = lines[i].first, source = lines[i].second;
        // A source that an earlier line creates at the restart counts as there.
        bool bThere = GetFileAttributesA(source.c_str()) != INVALID_FILE_ATTRIBUTES;
        for (size_t j = 0; j < i && !bThere; ++j)
            bThere = !lines[j].first.empty() && IsSamePath(lines[j].first.c_str(), source.c_str());
        if (!bThere)
            continue;
        ExpandToLongPath(source);
        ExpandToLongPath(target);
        if (!AppendNewEntry(entries, source.c_str(), target.c_str()))
            break;
        // The system replaces an existing target of a line, as the "!" mark asks on the NT line.
        entries.back()->SetReplaceMark(replaceExisting);
    }
}

BOOL IsWininitPath(const char* pszPath, BOOL bSource)
{
    // A line names an existing path by its short form.
    std::string shortPath = GetShortPath(pszPath);
    for (const auto& line : ReadRenameSection())
    {
        const std::string& path = bSource ? line.second : line.first;
        if (!path.empty() && (IsSamePath(path.c_str(), pszPath) || IsSamePath(path.c_str(), shortPath.c_str())))
            return TRUE;
    }
    return FALSE;
}

void BackupWininit()
{
    char szPath[MAX_PATH], szBackup[MAX_PATH];
    if (!CopyPathBuffer(szPath, GetWindowsFilePath("\\wininit.ini").c_str()) || szPath[0] == '\0')
        return;
    memcpy(szBackup, szPath, MAX_PATH);
    RenameExtension(szBackup, ".bak");
    if (GetFileAttributesA(szPath) == INVALID_FILE_ATTRIBUTES)
        return;
    DeleteFileA(szBackup);
    MoveFileA(szPath, szBackup);
}
