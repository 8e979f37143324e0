#pragma once

#include <windows.h>

#include <string>

// What a run of entries came to: the counts that the dialog reports and the code that the command line exits with.
struct RunOutcome
{
    int nSucceeded = 0;
    int nFailed = 0;
    int nDelayed = 0;
    // The first failure's code, else 6 if anything was delayed, else the first entry's code; 0 when nothing ran.
    int nResult = 0;
    // The window-less runs' line for the first entry that failed or was refused (RunReport.h); empty when none did.
    std::string strFirstFailure;
    // The run stopped because an entry could not be made for lack of memory; the caller says so.
    BOOL bOutOfMemory = FALSE;
};
