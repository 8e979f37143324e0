#pragma once

#include "framework/Window.h"

// An edit control.
class CEdit : public CWindow
{
};
