// Shows the About box alone, so that the box reads the version resource of this fixture's own file.
#include "framework/App.h"
#include "ui/AboutDlg.h"

#include <commctrl.h>

namespace
{
class CAboutFixtureApp : public CWinApp
{
public:
    BOOL InitInstance() override
    {
        INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_STANDARD_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&controls);
        CAboutDlg dlg;
        dlg.DoModal();
        return FALSE;
    }
};

CAboutFixtureApp theApp;
} // namespace
