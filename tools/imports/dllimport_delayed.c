/* Calls a delay-loaded function through a dllimport declaration, whose call stub the 32-bit linker then drops, so
 * that the check of the link map has something to refuse. */
#undef _USER32_
#include <windows.h>

int main(void)
{
    return GetSystemMetrics(SM_CXSCREEN) == 0;
}
