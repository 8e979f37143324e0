/* The floor of the window-less folder delete: one FindFirstFileA walk that clears read-only, deletes each
 * file and removes each folder after its children. Usage: floor_folder_delete <folder>; prints
 * "<files deleted> <folders removed>", exit code 0 when everything went, 1 otherwise. */
#include <windows.h>

#include <stdio.h>
#include <string.h>

static unsigned g_nFiles, g_nFolders;

static int DeleteTree(const char* pszFolder)
{
    char szPath[MAX_PATH];
    size_t nFolder = strlen(pszFolder);
    if (nFolder + 4 >= MAX_PATH)
        return 0;
    memcpy(szPath, pszFolder, nFolder);
    strcpy(szPath + nFolder, "\\*.*");

    WIN32_FIND_DATAA data;
    HANDLE hFind = FindFirstFileA(szPath, &data);
    if (hFind == INVALID_HANDLE_VALUE)
        return 0;
    int bOk = 1;
    do
    {
        const char* pszName = data.cFileName;
        if (strcmp(pszName, ".") == 0 || strcmp(pszName, "..") == 0)
            continue;
        size_t nName = strlen(pszName);
        if (nFolder + 1 + nName >= MAX_PATH)
        {
            bOk = 0;
            break;
        }
        szPath[nFolder] = '\\';
        memcpy(szPath + nFolder + 1, pszName, nName + 1);
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        {
            /* A link is removed as itself, as the program does. */
            if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT ? !RemoveDirectoryA(szPath) : !DeleteTree(szPath))
                bOk = 0;
        }
        else
        {
            if (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                SetFileAttributesA(szPath, data.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY);
            if (DeleteFileA(szPath))
                ++g_nFiles;
            else
                bOk = 0;
        }
    } while (FindNextFileA(hFind, &data));
    FindClose(hFind);
    szPath[nFolder] = '\0';
    if (!RemoveDirectoryA(szPath))
        return 0;
    ++g_nFolders;
    return bOk;
}

int main(int argc, char** argv)
{
    int bOk = argc == 2 && DeleteTree(argv[1]);
    printf("%u %u\n", g_nFiles, g_nFolders);
    return bOk ? 0 : 1;
}
