#pragma once

#include "framework/Window.h"

// A static text control; subclassable for labels that handle their own messages.
class CStatic : public CSubclassedWindow
{
};
