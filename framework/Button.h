#pragma once

#include "framework/Window.h"

// A push button or check box.
class CButton : public CWindow
{
public:
    int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
    void SetCheck(int nCheck) const { SendMessage(BM_SETCHECK, nCheck); }
};
