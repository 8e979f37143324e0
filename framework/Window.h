#pragma once

#include <windows.h>

#include <string>

// A window handle with the calls the dialogs make on it. Does not own the window.
class CWindow
{
public:
    CWindow(HWND hWnd = nullptr) : m_hWnd(hWnd) {}
    virtual ~CWindow() = default;

    operator HWND() const { return m_hWnd; }
    void Attach(HWND hWnd) { m_hWnd = hWnd; }
    HWND Detach()
    {
        HWND hWnd = m_hWnd;
        m_hWnd = nullptr;
        return hWnd;
    }

    LRESULT SendMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::SendMessageA(m_hWnd, uMsg, wParam, lParam);
    }
    BOOL PostMessage(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) const
    {
        return ::PostMessageA(m_hWnd, uMsg, wParam, lParam);
    }
    BOOL EnableWindow(BOOL bEnable = TRUE) const { return ::EnableWindow(m_hWnd, bEnable); }
    BOOL IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
    HWND SetFocus() const { return ::SetFocus(m_hWnd); }
    BOOL GetWindowRect(RECT* pRect) const { return ::GetWindowRect(m_hWnd, pRect); }
    BOOL GetClientRect(RECT* pRect) const { return ::GetClientRect(m_hWnd, pRect); }
    HWND GetDlgItem(int nId) const { return ::GetDlgItem(m_hWnd, nId); }
    std::string GetWindowText() const;
    void SetWindowText(const char* pszText) const { ::SetWindowTextA(m_hWnd, pszText); }

protected:
    HWND m_hWnd;
};

// A control whose window procedure this object takes over, for the messages it handles itself.
// The object is found again from its window through the window's user data, not through a table nor
// comctl32's subclass data: that lives in a window property, which under Wine costs a server round trip
// on every message the control gets.
class CSubclassedWindow : public CWindow
{
public:
    CSubclassedWindow() = default;
    ~CSubclassedWindow() override;
    CSubclassedWindow(const CSubclassedWindow&) = delete;
    CSubclassedWindow& operator=(const CSubclassedWindow&) = delete;

    BOOL SubclassWindow(HWND hWnd);
    void UnsubclassWindow();
    static CSubclassedWindow* FromHandle(HWND hWnd);

    // Called once the window is known, before the subclass takes effect.
    virtual void PreSubclassWindow() {}
    // Sees each message of the dialog's modal loop aimed at this window before the dialog manager.
    virtual BOOL PreTranslateMessage(MSG*) { return FALSE; }
    // Notifications and colour requests that the parent dialog hands back to the control that sent them.
    virtual BOOL OnReflectedMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

protected:
    virtual LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);
    LRESULT DefWindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam);

private:
    static LRESULT CALLBACK SubclassProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    WNDPROC m_pfnOriginal = nullptr;
    bool m_bUnicode = false;     // taken over through the W calls: a Unicode window, on the NT line only
};

// Text of the program's code page drawn and measured in a DC. GDI's A calls read the bytes in the code page of the
// font's character set, not the program's: under the UTF-8 code page a Chinese face would take UTF-8 for GBK. On the
// NT line the text goes through the W calls; the 9x line keeps the A calls, where both code pages are one.
int DrawTextOfCodePage(HDC hDC, const std::string& text, RECT* pRect, UINT uFormat);
SIZE GetTextExtentOfCodePage(HDC hDC, const std::string& text);
