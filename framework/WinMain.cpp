/*
 * Runs the application object and returns its result, -1 without one, 1 after an exception.
 */
#include "framework/App.h"

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE, LPSTR, int)
{
    CWinApp* pApp = AfxGetApp();
    if (pApp == nullptr)
        return -1;
    try
    {
        return pApp->Run(hInstance);
    }
    catch (...)
    {
        AfxAbortOnException();
        return 1;
    }
}
