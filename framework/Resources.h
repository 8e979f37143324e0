#pragma once

#include <windows.h>

#include <string>

// The program's resources: the module that holds them, the language they are shown in, and their loading.
HINSTANCE AfxGetResourceHandle();

// The language of the texts the program shows: Chinese (Simplified) where the ANSI code page is 936, the only
// one that can show them, else English (US).
LANGID AfxChooseResourceLanguage();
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
