#pragma once

#include "engine/FileEntry.h"

#include <windows.h>

// The windows that an entry of the list shows: its Edit dialogs and its context menu.

// Lets the user change the target in the rename dialog (a rename) or the update dialog (any other entry); TRUE
// when a new target was confirmed, and the entry is then classified again.
BOOL EditEntry(CFileEntry& entry);
// The entry's context menu (Edit, the processes of the source and of the target), its commands to hOwner.
void TrackEntryContextMenu(const CFileEntry& entry, POINT point, HWND hOwner);
