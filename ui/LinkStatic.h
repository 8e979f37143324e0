#pragma once

#include "framework/Font.h"
#include "framework/Static.h"
#include "framework/ToolTipCtrl.h"

#include <string>

// A static text made a link: underlined link colours, hand cursor, tooltip, hover and visited colours;
// a click opens the address through the shell, or through the command registered for .htm files.
class CLinkStatic : public CStatic
{
public:
    CLinkStatic();
    ~CLinkStatic() override;

    void SetLink(const char* pszLink, const char* pszTip);
    BOOL PreTranslateMessage(MSG* pMsg) override;
    BOOL OnReflectedMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT* pResult) override;

    void FitToText();
    static int OpenLink(const char* pszLink, int nShowCmd);
    static LONG ReadDefaultValue(HKEY hRoot, const char* pszSubKey, char* pszValue);
    static std::string GetOpenErrorText(int nCode);
    static void ShowOpenError(int nCode);

    COLORREF m_crLink;
    COLORREF m_crVisited;
    COLORREF m_crHover;
    BOOL m_bHover;
    BOOL m_bVisited;
    BOOL m_bUnderline;
    BOOL m_bFitToText;
    BOOL m_bOwnCursor;
    std::string m_strLink;
    CFont m_fontLink;
    HCURSOR m_hHandCursor;
    CToolTipCtrl m_tipCtrl;

protected:
    void PreSubclassWindow() override;
    LRESULT WindowProc(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

private:
    // m_fontLink: hBase with m_bUnderline applied, given to the label.
    void MakeLinkFont(HFONT hBase);
    void LoadHandCursor();
    void OnClicked();
    void OnMouseMove(POINT point);
    void RedrawNow();
};

// Resizes a static control to its text measured in hFont, keeping its alignment point; hMeasureWindow
// gives the device context to measure in.
void FitStaticToText(HWND hStatic, HFONT hFont, HWND hMeasureWindow);
