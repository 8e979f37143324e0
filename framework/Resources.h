#pragma once

#include <windows.h>

#include <string>

// The program's resources: the module that holds them, the language they are shown in, and their loading.
HINSTANCE AfxGetResourceHandle();

// The language of the texts the program shows: Chinese (Simplified) where the user's interface language is
// Chinese (Simplified) and the ANSI code page can show the texts (936 or UTF-8); on systems without the interface
// language (9x/Me), where the code page is 936. English (US) otherwise.
LANGID AfxChooseResourceLanguage();
// The rule above for a given interface language (0: the system cannot tell) and ANSI code page.
LANGID ChooseResourceLanguage(LANGID wUiLanguage, UINT nCodePage);
// Set once at start, before any window or message; a program that never sets it gets the choice above.
LANGID AfxGetResourceLanguage();
void AfxSetResourceLanguage(LANGID wLanguage);
// A resource of the module in exactly this language; null when the module has it in no such language.
const void* FindResourceData(HINSTANCE hInstance, LPCSTR pszType, UINT nId, LANGID wLanguage,
                             DWORD* pcbSize = nullptr);
// A resource in the resource language, else in whichever language the module has it.
const void* LoadResourceData(HINSTANCE hInstance, LPCSTR pszType, UINT nId, DWORD* pcbSize = nullptr);

// A string-table text in the resource language (AfxGetResourceLanguage), converted to the ANSI code page;
// empty when the table has no such entry.
std::string LoadStdString(UINT nId);
// The same from the table of exactly this language.
std::string LoadStdString(UINT nId, LANGID wLanguage);
