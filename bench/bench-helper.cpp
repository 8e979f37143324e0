// Fixture helper for the benchmarks, run under Wine next to the program it measures.
//   bench-helper attrib <r|h|rh> <path> [<r|h|rh> <path> ...]  set and check read-only / hidden
//   bench-helper pending-set <list file>  write PendingFileRenameOperations, one string per line
//   bench-helper pending-count            print the strings in the value and in its backup
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{
const char kSessionManager[] = "SYSTEM\\CurrentControlSet\\Control\\Session Manager";
const char kPending[] = "PendingFileRenameOperations";
const char kBackup[] = "PendingFileRenameOperations.Backup";

int SetAttributes(int argc, char** argv)
{
    for (int i = 2; i + 1 < argc; i += 2)
    {
        DWORD dwWanted = 0;
        if (strchr(argv[i], 'r'))
            dwWanted |= FILE_ATTRIBUTE_READONLY;
        if (strchr(argv[i], 'h'))
            dwWanted |= FILE_ATTRIBUTE_HIDDEN;
        DWORD dwOld = GetFileAttributesA(argv[i + 1]);
        if (dwOld == INVALID_FILE_ATTRIBUTES || !SetFileAttributesA(argv[i + 1], dwOld | dwWanted) ||
            (GetFileAttributesA(argv[i + 1]) & dwWanted) != dwWanted)
        {
            fprintf(stderr, "cannot set attributes on %s (error %lu)\n", argv[i + 1], GetLastError());
            return 1;
        }
    }
    return 0;
}

int SetPending(const char* pszList)
{
    FILE* pFile = fopen(pszList, "rb");
    if (pFile == nullptr)
    {
        fprintf(stderr, "cannot open %s\n", pszList);
        return 1;
    }
    std::string data;
    char szLine[1024];
    while (fgets(szLine, sizeof szLine, pFile))
    {
        size_t n = strcspn(szLine, "\r\n");
        data.append(szLine, n);
        data.push_back('\0');
    }
    fclose(pFile);
    data.push_back('\0');

    HKEY hKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_SET_VALUE, &hKey) != ERROR_SUCCESS)
        return 1;
    LONG nError = RegSetValueExA(hKey, kPending, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(data.data()),
                                 static_cast<DWORD>(data.size()));
    RegDeleteValueA(hKey, kBackup);
    RegCloseKey(hKey);
    if (nError != ERROR_SUCCESS)
        fprintf(stderr, "RegSetValueExA: error %ld\n", nError);
    return nError == ERROR_SUCCESS ? 0 : 1;
}

// Counts the strings of a REG_MULTI_SZ value, empty ones included; -1 when the value is missing.
long CountStrings(HKEY hKey, const char* pszValue)
{
    DWORD cbData = 0;
    if (RegQueryValueExA(hKey, pszValue, nullptr, nullptr, nullptr, &cbData) != ERROR_SUCCESS)
        return -1;
    std::string data(cbData, '\0');
    if (RegQueryValueExA(hKey, pszValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&data[0]), &cbData) != ERROR_SUCCESS)
        return -1;
    data.resize(cbData);
    // The value ends with the empty string that closes the list.
    if (data.size() >= 2 && data[data.size() - 1] == '\0' && data[data.size() - 2] == '\0')
        data.pop_back();
    long nStrings = 0;
    for (char c : data)
        nStrings += c == '\0';
    return nStrings;
}

int CountPending()
{
    HKEY hKey;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE, &hKey) != ERROR_SUCCESS)
        return 1;
    printf("%ld %ld\n", CountStrings(hKey, kPending), CountStrings(hKey, kBackup));
    RegCloseKey(hKey);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc >= 4 && strcmp(argv[1], "attrib") == 0)
        return SetAttributes(argc, argv);
    if (argc == 3 && strcmp(argv[1], "pending-set") == 0)
        return SetPending(argv[2]);
    if (argc == 2 && strcmp(argv[1], "pending-count") == 0)
        return CountPending();
    fprintf(stderr, "usage: bench-helper attrib <r|h|rh> <path>... | pending-set <list> | pending-count\n");
    return 2;
}
