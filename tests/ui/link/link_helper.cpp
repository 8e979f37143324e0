// Stands in for the program registered for .htm files: writes the command line it was started with to the
// file named by TRIVALEN_LINK_HELPER_OUT, which appears whole or not at all.
#include <windows.h>

#include <string>

int main()
{
    char szOut[MAX_PATH];
    DWORD n = GetEnvironmentVariableA("TRIVALEN_LINK_HELPER_OUT", szOut, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return 2;
    std::string part = std::string(szOut) + ".part";
    HANDLE hFile = CreateFileA(part.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (hFile == INVALID_HANDLE_VALUE)
        return 3;
    const char* pszLine = GetCommandLineA();
    DWORD dwWritten = 0;
    WriteFile(hFile, pszLine, lstrlenA(pszLine), &dwWritten, nullptr);
    CloseHandle(hFile);
    return MoveFileExA(part.c_str(), szOut, MOVEFILE_REPLACE_EXISTING) ? 0 : 4;
}
