/* Imports a function that Windows 2000 lacks, so that the import check has something to refuse. */
#include <windows.h>

WINBASEAPI ULONGLONG WINAPI GetTickCount64(void);

int main(void)
{
    return GetTickCount64() == 0;
}
