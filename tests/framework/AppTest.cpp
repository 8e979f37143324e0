/*
 * Drives the framework's modal message box from two threads: the test thread blocks in ShowMessage
 * while a helper finds the box, reads its title and body and presses No.
 */
#include "framework/App.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TestThread.h"

#include <gtest/gtest.h>

using ts::Ansi;

namespace
{
// Shows a message on this thread while another answers it; returns the text the box showed.
std::string ShowAndRead(UINT nId, const char* pszArgument, int* pnResult)
{
    std::string text;
    // Has to start before ShowMessage, which does not return until a button is pressed.
    ts::Thread answer([&] {
        HWND hBox = ts::FindMessageBox(GetCurrentProcessId());
        if (hBox != nullptr)
        {
            text = ts::GetMessageBoxText(hBox);
            char szTitle[64] = "";
            GetWindowTextA(hBox, szTitle, sizeof(szTitle));
            text = std::string(szTitle) + "|" + text;
            ts::PressButton(hBox, IDNO);
        }
    });
    *pnResult = ShowMessage(nId, MB_ICONQUESTION | MB_YESNO, pszArgument);
    answer.join();
    return text;
}
} // namespace

TEST(App, ShowMessageFormatsCutsAndReturnsTheButton)
{
    int nResult = 0;
    std::string text = ShowAndRead(22, "C:\\x.txt", &nResult);
    EXPECT_EQ(nResult, IDNO);
    EXPECT_EQ(text, "Trivalen|" + Ansi(u8"删除 C:\\x.txt"));

    std::string longArgument(3000, 'a');
    text = ShowAndRead(22, longArgument.c_str(), &nResult);
    // The limit of 1023 bytes counts the prefix too: in GBK that takes 5 bytes, leaving 1018 of
    // the 3000 letters.
    std::string expected = "Trivalen|" + (Ansi(u8"删除 ") + longArgument).substr(0, 1023);
    EXPECT_EQ(text, expected);

    text = ShowAndRead(4, "ignored", &nResult);
    EXPECT_EQ(text, "Trivalen|");
}
