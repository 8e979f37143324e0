// Another program that registers operations for the restart with MoveFileEx, which knows nothing of the
// program's lock: the deletes of <folder>\r<i>.txt, i from 0 to count - 1, in that order.
// Usage: registrar <folder> <count> <ready marker>
// The marker is created once the first operation is registered. The exit code is 100 + the number that failed:
// a thread that Wine's client ends (a server write broken off) leaves the process with 0, never with 100 or more.
#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4)
        return -1;
    int nCount = atoi(argv[2]), nFailed = 0;
    for (int i = 0; i < nCount; ++i)
    {
        std::string path = std::string(argv[1]) + "\\r" + std::to_string(i) + ".txt";
        if (!MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
            ++nFailed;
        if (i == 0)
            CloseHandle(CreateFileA(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    return 100 + nFailed;
}
