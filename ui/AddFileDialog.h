#pragma once

#include "framework/FileDialog.h"

#include <string>

// The system's open dialog set up to pick one or more existing files to add to the list.
class CAddFileDialog : public CFileDialog
{
public:
    CAddFileDialog();
    ~CAddFileDialog() override = default;

    std::string m_strTitle;

protected:
    BOOL OnInitDialog() override;
};
