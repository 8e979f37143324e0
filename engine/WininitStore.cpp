#include "engine/WininitStore.h"

#include "engine/FileIdentity.h"
#include "engine/PathRules.h"
#include "framework/Handle.h"
#include "framework/Path.h"
#include "framework/Strings.h"

#include <new>

#include <cstring>
#include <map>
#include <vector>

namespace
{
const char kRenameHeader[] = "[Rename]\r\n";
const DWORD kRenameHeaderLength = sizeof(kRenameHeader) - 1;
const DWORD kLineEndLength = 2;
const char kUtf8Mark[] = "\xEF\xBB\xBF";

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

// One line of the file as the profile functions read it: CR, LF and CR LF each end a line, and a zero byte ends
// the line's text. nStart is where the line starts, nNext where the next one does.
struct CIniLine
{
    DWORD nStart;
    DWORD nNext;
    std::string text;  // trimmed
};

std::vector<CIniLine> SplitLines(const char* pData, DWORD nSize)
{
    std::vector<CIniLine> lines;
    DWORD n = nSize >= 3 && memcmp(pData, kUtf8Mark, 3) == 0 ? 3 : 0;
    while (n < nSize)
    {
        DWORD nEnd = n;
        while (nEnd < nSize && pData[nEnd] != '\r' && pData[nEnd] != '\n')
            ++nEnd;
        DWORD nNext = nEnd;
        if (nNext < nSize && pData[nNext] == '\r')
            ++nNext;
        if (nNext < nSize && pData[nNext] == '\n' && (nNext == nEnd || pData[nEnd] == '\r'))
            ++nNext;
        const char* pZero = static_cast<const char*>(memchr(pData + n, '\0', nEnd - n));
        std::string text = Trim(std::string(pData + n, pZero != nullptr ? pZero : pData + nEnd));
        lines.push_back({lines.empty() ? 0 : n, nNext, text});
        n = nNext;
    }
    return lines;
}

// A line that starts a section: "[" and a "]" after it; the name is what lies up to the last "]", trimmed.
bool IsSectionHeader(const std::string& text, std::string* pName = nullptr)
{
    size_t nClose = text.rfind(']');
    if (text.empty() || text[0] != '[' || nClose == std::string::npos)
        return false;
    if (pName != nullptr)
        *pName = Trim(text.substr(1, nClose - 1));
    return true;
}

// The [Rename] section that the profile functions read, the first of that name in any letter case, as line
// indices: its header, and the end of its lines (the next header, or the end of the file). nHeader is npos
// when there is none.
struct CRenameSection
{
    size_t nHeader = std::string::npos;
    size_t nEnd = 0;
};

CRenameSection FindRenameSection(const std::vector<CIniLine>& lines)
{
    CRenameSection section;
    std::string name;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (!IsSectionHeader(lines[i].text, &name))
            continue;
        if (section.nHeader != std::string::npos)
        {
            section.nEnd = i;
            return section;
        }
        if (lstrcmpiA(name.c_str(), "Rename") == 0)
            section.nHeader = i;
    }
    section.nEnd = lines.size();
    return section;
}

// A line of the section that holds an operation: "target=source", split at the first "=" and trimmed; a
// delete's target (NUL or DIRNUL) is empty. bKnown when both parts are there.
struct CRenameLine
{
    std::string text;
    std::string target;
    std::string source;
    bool bDelete = false;
    bool bKnown = false;
};

CRenameLine ParseRenameLine(const std::string& text)
{
    CRenameLine line;
    line.text = text;
    size_t nEquals = text.find('=');
    line.target = Trim(text.substr(0, nEquals));
    line.source = Trim(text.substr(nEquals + 1));
    line.bDelete = lstrcmpiA(line.target.c_str(), "NUL") == 0 || lstrcmpiA(line.target.c_str(), "DIRNUL") == 0;
    // A control character is in no file name; taken in, a kNameEscape would be read as an escape of another name.
    line.bKnown = !line.target.empty() && !line.source.empty() && !HasControlCharacter(line.target.c_str()) &&
                  !HasControlCharacter(line.source.c_str());
    if (line.bDelete)
        line.target.clear();
    return line;
}

// The operation lines of the section, in their order. Comments, blank lines and lines without "=" are none.
std::vector<CRenameLine> RenameLines(const std::vector<CIniLine>& lines)
{
    std::vector<CRenameLine> result;
    CRenameSection section = FindRenameSection(lines);
    if (section.nHeader == std::string::npos)
        return result;
    for (size_t i = section.nHeader + 1; i < section.nEnd; ++i)
    {
        const std::string& text = lines[i].text;
        if (!text.empty() && text[0] != ';' && text.find('=') != std::string::npos)
            result.push_back(ParseRenameLine(text));
    }
    return result;
}

// The file's bytes; ERROR_FILE_NOT_FOUND when there is none. Others may read it meanwhile, not write it.
DWORD ReadWininitFile(std::string& data)
{
    std::string path = GetWindowsFilePath("\\wininit.ini");
    if (path.empty())
        return ERROR_FILENAME_EXCED_RANGE;
    CHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file.IsValid())
    {
        DWORD dwError = GetLastError();
        return dwError == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : dwError;
    }
    DWORD dwSize = GetFileSize(file, nullptr);
    if (dwSize == INVALID_FILE_SIZE)
        return GetLastError();
    try
    {
        data.resize(dwSize);
    }
    catch (const std::bad_alloc&)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    DWORD dwRead = 0;
    if (dwSize > 0 && (!ReadFile(file, &data[0], dwSize, &dwRead, nullptr) || dwRead != dwSize))
        return GetLastError() != 0 ? GetLastError() : ERROR_READ_FAULT;
    return 0;
}

// The lines of the section that this process has in hand, by their text: those its reader took (to carry out, or
// as void for a source that has gone) and those it wrote since. Clearing takes these off the section; every other
// line stays.
std::map<std::string, int> g_ownLines;
// Each line of the last read, by its number, for putting a line back.
std::vector<std::string> g_loadedLines;

// FALSE when memory ran out and the line is not owned: it stays in the file at the next clearing.
bool OwnLine(const std::string& text)
{
    try
    {
        ++g_ownLines[text];
        return true;
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

DWORD EndLastLine(char* pView, DWORD dwSize)
{
    if (dwSize == 0 || pView[dwSize - 1] == '\n' || pView[dwSize - 1] == '\r')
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
    return left + "=" + GetShortPath(pszSource);
}

// WININIT.INI opened without sharing and mapped larger than it is: the mapping grows the file by zero bytes, which
// give room for what is written and an end to every search. The file is cut to the length of its contents when
// the mapping goes.
class CMappedIni
{
public:
    CMappedIni() = default;
    ~CMappedIni() { Close(); }
    CMappedIni(const CMappedIni&) = delete;
    CMappedIni& operator=(const CMappedIni&) = delete;

    BOOL Map(const char* pszPath, DWORD nRoom, DWORD dwCreation);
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

BOOL CMappedIni::Map(const char* pszPath, DWORD nRoom, DWORD dwCreation)
{
    m_file.Attach(CreateFileA(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, dwCreation,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!m_file.IsValid())
        return FALSE;
    m_dwSize = GetFileSize(m_file, nullptr);
    if (m_dwSize == INVALID_FILE_SIZE)
        return Fail(GetLastError());
    if (m_dwSize > MAXDWORD - nRoom)
        return Fail(ERROR_FILE_TOO_LARGE);
    if (m_dwSize + nRoom == 0)
        return TRUE;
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

// Where a line goes: at the end of the [Rename] section, which gets a header at the end of the file when there
// is none. A last line without its line break gets one first. pdwSize: the length, grown by what was written.
DWORD FindInsertionPoint(char* pView, DWORD* pdwSize)
{
    DWORD dwSize = *pdwSize;
    std::vector<CIniLine> lines = SplitLines(pView, dwSize);
    CRenameSection section = FindRenameSection(lines);
    bool bHeader = section.nHeader != std::string::npos;
    DWORD nInsert = bHeader && section.nEnd < lines.size() ? lines[section.nEnd].nStart : dwSize;
    if (nInsert == dwSize)
        nInsert = dwSize = EndLastLine(pView, dwSize);
    if (!bHeader)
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

// Puts a line (without its line break) at the end of the section.
BOOL InsertRenameLine(const std::string& text)
{
    std::string path = GetWindowsFilePath("\\WinInit.Ini");
    if (path.empty())
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::string line = text + "\r\n";
    CMappedIni ini;
    if (!ini.Map(path.c_str(), static_cast<DWORD>(line.size()) + kRenameHeaderLength + kLineEndLength, OPEN_ALWAYS))
        return FALSE;
    DWORD nInsert = FindInsertionPoint(ini.GetData(), &ini.m_dwSize);
    ini.m_dwSize = InsertLine(ini.GetData(), ini.m_dwSize, nInsert, line);
    ini.Close();
    return TRUE;
}

// What is left holds nothing but blank lines and an empty [Rename] section.
bool HoldsNothing(const char* pData, DWORD nSize)
{
    for (const CIniLine& line : SplitLines(pData, nSize))
    {
        std::string name;
        if (!line.text.empty() && !(IsSectionHeader(line.text, &name) && lstrcmpiA(name.c_str(), "Rename") == 0))
            return false;
    }
    return true;
}

// The contents without the own lines of the section (each as often as own counts it, first ones first); FALSE
// when none of them is there.
bool WithoutOwnLines(const std::string& data, std::map<std::string, int> own, std::string& rest)
{
    std::vector<CIniLine> lines = SplitLines(data.data(), static_cast<DWORD>(data.size()));
    CRenameSection section = FindRenameSection(lines);
    if (section.nHeader == std::string::npos)
        return false;
    bool bRemoved = false;
    rest.clear();
    for (size_t i = 0; i < lines.size(); ++i)
    {
        auto it = i > section.nHeader && i < section.nEnd ? own.find(lines[i].text) : own.end();
        if (it != own.end() && it->second > 0)
        {
            --it->second;
            bRemoved = true;
            continue;
        }
        rest.append(data, lines[i].nStart, lines[i].nNext - lines[i].nStart);
    }
    return bRemoved;
}

BOOL WriteBackupFile(const char* pszPath, const char* pData, DWORD nSize)
{
    CHandle file(CreateFileA(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD dwWritten = 0;
    if (!file.IsValid() || !WriteFile(file, pData, nSize, &dwWritten, nullptr) || dwWritten != nSize)
        return FALSE;
    return TRUE;
}

// Takes the own lines off the file under one handle that no one else may use meanwhile: nothing another run
// adds can come between the reading and the writing.
BOOL RemoveOwnLines(const char* pszPath, const char* pszBackup, const std::map<std::string, int>& own)
{
    CMappedIni ini;
    if (!ini.Map(pszPath, 0, OPEN_EXISTING))
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    std::string before, rest;
    try
    {
        before.assign(ini.GetData() != nullptr ? ini.GetData() : "", ini.m_dwSize);
    }
    catch (const std::bad_alloc&)
    {
        return ini.Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    if (!WithoutOwnLines(before, own, rest))
        return TRUE;
    if (!WriteBackupFile(pszBackup, before.data(), static_cast<DWORD>(before.size())))
        return ini.Fail(GetLastError());
    memcpy(ini.GetData(), rest.data(), rest.size());
    ini.m_dwSize = static_cast<DWORD>(rest.size());
    bool bEmpty = HoldsNothing(rest.data(), ini.m_dwSize);
    ini.Close();
    // Left in place, an empty file would become WININIT.BAK at the restart, over the backup.
    if (bEmpty)
        DeleteFileA(pszPath);
    return TRUE;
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

BOOL MakeWininitLine(const char* pszSource, const char* pszTarget, std::string& line)
{
    line = MakeRenameLine(pszSource, pszTarget);
    // The restart reads the target only up to its first "=".
    std::string left = pszTarget == nullptr || *pszTarget == '\0' ? std::string() : GetShortPath(pszTarget);
    if (left.find('=') != std::string::npos)
    {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    return TRUE;
}

BOOL WriteWininitRename(const char* pszSource, const char* pszTarget)
{
    std::string line;
    if (!MakeWininitLine(pszSource, pszTarget, line) || !InsertRenameLine(line))
        return FALSE;
    // Not owned, the line is written back at the next clearing: pending twice rather than lost.
    OwnLine(Trim(line));
    return TRUE;
}

BOOL InsertWininitLines(const std::vector<std::string>& lines, const std::vector<bool>& registered)
{
    std::string text;
    for (const std::string& line : lines)
        text += (text.empty() ? "" : "\r\n") + line;
    if (!InsertRenameLine(text))
        return FALSE;
    for (size_t i = 0; i < lines.size(); ++i)
    {
        if (registered[i])
            OwnLine(Trim(lines[i]));
    }
    return TRUE;
}

BOOL GetLoadedWininitLine(size_t nId, std::string& line)
{
    if (nId >= g_loadedLines.size())
        return FALSE;
    line = g_loadedLines[nId];
    return TRUE;
}

BOOL IsWininitLineOn(const std::string& text, const char* pszPath, BOOL bSource)
{
    CRenameLine line = ParseRenameLine(Trim(text));
    const std::string& path = bSource ? line.source : line.target;
    return line.bKnown && !path.empty() &&
           (IsSamePath(path.c_str(), pszPath) || IsSamePath(path.c_str(), GetShortPath(pszPath).c_str()));
}

DWORD ReadWininitRenames(CPendingPairs& pairs)
{
    g_ownLines.clear();
    g_loadedLines.clear();
    std::string data;
    DWORD dwError = ReadWininitFile(data);
    if (dwError != 0)
        return dwError == ERROR_FILE_NOT_FOUND ? 0 : dwError;
    std::vector<CRenameLine> lines = RenameLines(SplitLines(data.data(), static_cast<DWORD>(data.size())));
    try
    {
        pairs.reserve(pairs.size() + lines.size());
        g_loadedLines.reserve(lines.size());
        for (const CRenameLine& line : lines)
        {
            CPendingPair pair;
            // The system replaces an existing target of a line, as the "!" mark asks on the NT line.
            pair.nMark = replaceExisting;
            pair.source = line.bKnown ? line.source : line.text;
            pair.target = line.target;
            pair.bTargetRead = line.bKnown && !line.target.empty();
            pair.nId = g_loadedLines.size();
            g_loadedLines.push_back(line.text);
            if (!line.bKnown)
                pair.dwKeptError = kUnknownPendingForm;
            else if (!OwnLine(line.text))
                pair.dwKeptError = ERROR_NOT_ENOUGH_MEMORY;
            else
            {
                ExpandToLongPath(pair.source);
                ExpandToLongPath(pair.target);
            }
            pairs.push_back(std::move(pair));
        }
    }
    catch (const std::bad_alloc&)
    {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
    return 0;
}

void KeepWininitLine(size_t nId)
{
    if (nId < g_loadedLines.size())
        Disown(g_ownLines, g_loadedLines[nId]);
}

BOOL IsWininitPath(const char* pszPath, BOOL bSource)
{
    // A line names an existing path by its short form.
    std::string shortPath = GetShortPath(pszPath), data;
    if (ReadWininitFile(data) != 0)
        return FALSE;
    for (const CRenameLine& line : RenameLines(SplitLines(data.data(), static_cast<DWORD>(data.size()))))
    {
        const std::string& path = bSource ? line.source : line.target;
        if (line.bKnown && !path.empty() &&
            (IsSamePath(path.c_str(), pszPath) || IsSamePath(path.c_str(), shortPath.c_str())))
            return TRUE;
    }
    return FALSE;
}

BOOL BackupWininit()
{
    std::map<std::string, int> own;
    own.swap(g_ownLines);
    char szPath[MAX_PATH], szBackup[MAX_PATH];
    if (!CopyPathBuffer(szPath, GetWindowsFilePath("\\wininit.ini").c_str()) || szPath[0] == '\0')
    {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    memcpy(szBackup, szPath, MAX_PATH);
    RenameExtension(szBackup, ".bak");
    if (own.empty() || RemoveOwnLines(szPath, szBackup, own))
        return TRUE;
    // Still this process's, for a later clearing.
    DWORD dwError = GetLastError();
    g_ownLines.swap(own);
    SetLastError(dwError);
    return FALSE;
}
