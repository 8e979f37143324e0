#pragma once

// A control's class and text, and whether the texts of a dialog's controls fit the controls, as the user would see
// them cut or not.
#include <windows.h>

#include <string>
#include <vector>

namespace gui
{
std::string WindowClass(HWND hWnd);
std::string WindowText(HWND hWnd);

// The labels, check boxes and push buttons of a dialog whose texts do not fit their controls, each described: a
// label of several lines must hold its text wrapped within its width, any other control its text on one line beside
// the room its kind needs. Measured in each control's own font and, for a single line, where given, in hOtherFont as
// well; *pnChecked counts the controls measured.
std::vector<std::string> TextsThatDoNotFit(HWND hDlg, HFONT hOtherFont, int* pnChecked);
} // namespace gui
