// Controls taken over through their window procedure: ANSI windows, the only kind Windows 9x/Me makes (where the
// W calls are stubs), and Unicode windows, as the common controls are on NT.
#include "framework/Window.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
const UINT kAsk = WM_APP + 7;
// Filled by the original procedures, these show that a text got through the subclass and in which
// character form it arrived.
std::string g_textA;
std::wstring g_textW;

LRESULT CALLBACK OriginalProcA(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_SETTEXT)
        g_textA = reinterpret_cast<const char*>(lParam);
    // The original's answer of 1 is the base on which CAnsweringWindow adds 2, so a result of 3
    // proves that both procedures ran, and 1 that the original ran alone.
    if (uMsg == kAsk)
        return 1;
    return DefWindowProcA(hWnd, uMsg, wParam, lParam);
}

LRESULT CALLBACK OriginalProcW(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == WM_SETTEXT)
        g_textW = reinterpret_cast<const wchar_t*>(lParam);
    if (uMsg == kAsk)
        return 1;
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

HWND MakeWindow(bool bUnicode)
{
    // Window classes stay registered for the process, and a second registration under the same
    // name would fail.
    static bool bRegistered = false;
    if (!bRegistered)
    {
        WNDCLASSA classA = {};
        classA.lpfnWndProc = OriginalProcA;
        classA.hInstance = GetModuleHandleA(nullptr);
        classA.lpszClassName = "SubclassTestA";
        RegisterClassA(&classA);
        WNDCLASSW classW = {};
        classW.lpfnWndProc = OriginalProcW;
        classW.hInstance = GetModuleHandleA(nullptr);
        classW.lpszClassName = L"SubclassTestW";
        RegisterClassW(&classW);
        bRegistered = true;
    }
    if (bUnicode)
        return CreateWindowExW(0, L"SubclassTestW", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    return CreateWindowExA(0, "SubclassTestA", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

LONG_PTR WindowProcOf(HWND hWnd, bool bUnicode)
{
    // The A or W call has to match the window: for the other kind the system may return a special
    // handle instead of the procedure's address, and the comparison with the saved value would
    // mean nothing.
    return bUnicode ? GetWindowLongPtrW(hWnd, GWLP_WNDPROC) : GetWindowLongPtrA(hWnd, GWLP_WNDPROC);
}

// Answers kAsk itself on top of the original procedure's answer; everything else goes on to the original.
class CAnsweringWindow : public CSubclassedWindow
{
protected:
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        // The original is asked first, since its result is needed for the sum.
        LRESULT lResult = DefWindowProc(uMsg, wParam, lParam);
        return uMsg == kAsk ? lResult + 2 : lResult;
    }
};
} // namespace

TEST(SubclassedWindow, TakesOverAndGivesBackAnsiAndUnicodeWindows)
{
    const std::string text = ts::Ansi("替换 app.dll");
    for (bool bUnicode : {false, true})
    {
        SCOPED_TRACE(bUnicode ? "Unicode window" : "ANSI window");
        HWND hWnd = MakeWindow(bUnicode);
        ASSERT_NE(hWnd, nullptr);
        // Kept to check after the release that exactly this procedure is back in place.
        LONG_PTR lOriginal = WindowProcOf(hWnd, bUnicode);

        CAnsweringWindow window;
        ASSERT_TRUE(window.SubclassWindow(hWnd));
        EXPECT_EQ(IsWindowUnicode(hWnd) != FALSE, bUnicode) << "the take-over changed the window's character set";
        EXPECT_EQ(CSubclassedWindow::FromHandle(hWnd), &window);
        EXPECT_EQ(SendMessageA(hWnd, kAsk, 0, 0), 3);
        // Emptied so that what is found below can only come from the message sent next.
        g_textA.clear();
        g_textW.clear();
        // Sent through the A call to both kinds of window. For the Unicode one the system converts
        // the text to UTF-16 on the way, and the subclass must pass it on in that form.
        SendMessageA(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        if (bUnicode)
            EXPECT_EQ(g_textW, L"替换 app.dll");
        else
            EXPECT_EQ(g_textA, text);
        CAnsweringWindow second;
        // The refusal must also leave the first owner in place, as the release through window
        // below relies on it.
        EXPECT_FALSE(second.SubclassWindow(hWnd)) << "a window has one owner at a time";

        window.UnsubclassWindow();
        EXPECT_EQ(WindowProcOf(hWnd, bUnicode), lOriginal);
        EXPECT_EQ(CSubclassedWindow::FromHandle(hWnd), nullptr);
        // Back to 1: nothing is added to the original's answer any more.
        EXPECT_EQ(SendMessageA(hWnd, kAsk, 0, 0), 1);

        // A window destroyed while taken over lets go of its object on the way.
        ASSERT_TRUE(window.SubclassWindow(hWnd));
        DestroyWindow(hWnd);
        // The object's handle is cleared without a call to UnsubclassWindow.
        EXPECT_EQ(static_cast<HWND>(window), nullptr);
    }
}
