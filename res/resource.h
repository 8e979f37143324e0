// Resource numbers of Trivalen. Hand-written; the numbers are fixed and shared with the documentation.
#pragma once

// The maker's home page, opened by the link label of the main and the About dialog.
#define TRIVALEN_HOME_PAGE "http://www.maruk-feltin.example/trivalen/"

// Icons and bitmaps
#define IDI_MAINFRAME                   128
#define IDB_PROCESS_IMAGES              137
#define IDB_FILE_IMAGES                 139
// This number belongs to another program's resources, so it has to be looked up with that module's
// handle and can't be renumbered here.
#define IDC_HAND_CURSOR                 106     // in the system help program

// Dialogs
#define IDD_MAIN                        102
#define IDD_UPDATE                      129
#define IDD_RENAME                      130
#define IDD_PROCESSES                   134
#define IDD_ABOUT                       136

// Menus and accelerators
#define IDR_MAIN_ACCEL                  131
#define IDR_ADD_MENU                    132
#define IDR_ENTRY_MENU                  135
// 136 is also IDD_ABOUT. Windows finds a resource by its type and number together, so a menu and a
// dialog can share one; two menus can't.
#define IDR_NO_SELECTION_MENU           136

// Shared by controls that the code never looks up. GetDlgItem can't tell them apart, so a label
// whose text or state must change needs a number of its own.
#define IDC_STATIC                      -1

// Main dialog controls
#define IDC_FILELIST                    1000
#define IDC_ADD                         1001
#define IDC_ABOUT                       1002
#define IDC_LINK                        1003
#define IDC_SHOWPATH                    1006
#define IDC_DOWNGRADE                   1007
#define IDC_AUTOCLOSE                   1008

// Update and Rename dialog controls
#define IDC_SOURCE                      1004
// 1006 to 1008 are also IDC_SHOWPATH, IDC_DOWNGRADE and IDC_AUTOCLOSE. A control number has to be
// unique only within its own dialog, so code that handles 1006 must know which dialog it is
// serving.
#define IDC_TARGET                      1006
#define IDC_BROWSE                      1007
#define IDC_TARGET_NAME                 1008

// Process dialog controls
#define IDC_END_PROCESS                 1009
#define IDC_PROCESS_LIST                1010
#define IDC_REFRESH                     1011
#define IDC_FREE_FILE                   1012

// About dialog controls
#define IDC_TITLE                       1041
#define IDC_VERSION                     1221

// Commands
#define ID_SELECT_ALL                   32772
// Menu commands and control notifications both arrive as WM_COMMAND with the number in the low
// word of wParam. Commands therefore keep clear of the control numbers around 1000, and must stay
// below 65536 to fit.
#define ID_ADD_REPLACE                  32773
#define ID_ADD_DELETE                   32774
#define ID_ADD_RENAME                   32775
#define ID_REMOVE                       32776
#define ID_TARGET_PROCESSES             32778
#define ID_SOURCE_PROCESSES             32779
// The commands that add entries aren't consecutive: 32773 to 32775, then 32780 and 32784. A range
// test from the first to the last would also catch ID_REMOVE, ID_EDIT and ID_CLEAR_LIST.
#define ID_ADD_FOLDER_DELETE            32780
#define ID_EDIT                         32781
#define ID_CLEAR_LIST                   32782
#define ID_ADD_FOLDER_MOVE              32784

// Strings
#define IDS_RESTART_QUESTION            1
// Strings are stored sixteen to a block, number n in block n / 16 + 1: 2 and 15 lie in block 1, 16
// opens block 2. The language is chosen by block, so a translation that has a block must fill in
// all its strings.
#define IDS_RESTART_FAILED              2
#define IDS_CHOOSE_TARGET_FOLDER        3
#define IDS_INVALID_PATH                5
#define IDS_ADD_FILES_FILTER            6
#define IDS_FILE_COLUMNS                7
#define IDS_REMOVE_QUESTION             8
#define IDS_SUMMARY_SUCCEEDED           9
#define IDS_QUIT_QUESTION               10
#define IDS_DESCRIBE_REPLACE            11
#define IDS_SUMMARY_FAILED              12
#define IDS_PENDING_QUESTION            14
#define IDS_IGNORE_FILES_QUESTION       15
#define IDS_INTERNAL_ERROR              16
#define IDS_ADD_FILES_TITLE             17
#define IDS_ADD_FILES_OK                18
#define IDS_DESCRIBE_RENAME             19
#define IDS_REGISTRY_KEY                20
#define IDS_HOME_PAGE_TIP               21
#define IDS_DESCRIBE_DELETE             22
#define IDS_DELETE_QUESTION             23
#define IDS_NO_TARGET                   24
#define IDS_DIFFERENT_DRIVES_9X         25
#define IDS_OUT_OF_MEMORY               26
#define IDS_CANNOT_ADD_TO_LIST          27
#define IDS_STATUS_NONE                 28
#define IDS_STATUS_NO_DOWNGRADE         29
#define IDS_STATUS_REPLACED             30
#define IDS_STATUS_DELETED              31
#define IDS_STATUS_DELAYED              32
#define IDS_STATUS_LABEL                33
#define IDS_SAME_SOURCE_TARGET          34
#define IDS_DESCRIBE_MOVE               35
#define IDS_COPY_NAME                   36
#define IDS_EXTENSION_QUESTION          37
#define IDS_OVERWRITE_QUESTION          38
#define IDS_SOURCE_GONE                 39
#define IDS_EMPTY_FILE_LIST             40
#define IDS_PROCESS_COLUMNS             41
#define IDS_NO_PROCESSES                42
#define IDS_VERSION_FORMAT              43
#define IDS_FORCE_END_QUESTION          44
#define IDS_END_PROCESS_FAILED          45
#define IDS_PSAPI_MISSING               46
#define IDS_CHOOSE_FOLDER_TO_DELETE     47
#define IDS_PROTECTED_MARK              48
#define IDS_PROTECTED_QUESTION          49
#define IDS_CHOOSE_FOLDER_TO_MOVE       50
// Lies outside the run from 28 to 32, so no status can be assumed to follow from IDS_STATUS_NONE
// plus an offset: 28 + 5 is already IDS_STATUS_LABEL.
#define IDS_STATUS_MOVED                51
#define IDS_SAME_DRIVE_REQUIRED         52
#define IDS_PROCESSES_64BIT_HIDDEN      53
#define IDS_DIALOG_FAILED               54
#define IDS_LIBRARY_MISSING             55
#define IDS_USE_COLUMNS                 56
// The kinds of use, in the order of UseKind.
#define IDS_USE_LOADED                  57
// Kind and string differ by 57: useOpen, 1, gives 58 and useCurrentFolder, 2, gives 59. A new kind
// with the value 3 would land on IDS_NO_PROCESS_LISTING.
#define IDS_USE_OPEN                    58
#define IDS_USE_CURRENT_FOLDER          59
#define IDS_NO_PROCESS_LISTING          60
#define IDS_PROCESSES_DENIED            61
#define IDS_HANDLES_SKIPPED             62
#define IDS_FREE_QUESTION               63
#define IDS_FREE_FAILED                 64
#define IDS_HELD_BY                     65
#define IDS_CLOSE_TO_AVOID_RESTART      66
// FormatProcessList puts it between two programs and not after the last, so any space wanted
// around it must be part of the string.
#define IDS_HOLDER_SEPARATOR            67
#define IDS_PENDING_LIST_BUSY           70
#define IDS_PENDING_LIST_NO_LOCK        71
#define IDS_PENDING_LIST_UNREADABLE     72
#define IDS_PENDING_LIST_NOT_CLEARED    73
#define IDS_STATUS_LEFT_FOR_RESTART     74
// The command line's help and the line that a window-less run writes to its standard error.
#define IDS_USAGE                       80
#define IDS_REPORT_EXIT_CODE            81
#define IDS_REPORT_FAILED               82
#define IDS_REPORT_FAILED_UNEXPLAINED   83
#define IDS_REPORT_NO_DOWNGRADE         84
#define IDS_REPORT_REPLACED             85
// The reports don't follow the order of the statuses. 29 and 30 lead to 84 and 85 by adding 55,
// but 31, IDS_STATUS_DELETED, would lead here instead of to 88.
#define IDS_REPORT_MOVED                86
#define IDS_REPORT_RENAMED              87
#define IDS_REPORT_DELETED              88
#define IDS_REPORT_DELAYED              89
#define IDS_REPORT_NOTHING_PENDING      90
#define IDS_REPORT_PENDING_DONE         91
#define IDS_REPORT_PENDING_DELAYED      92
#define IDS_REPORT_PENDING_FAILED       93
// A name that reached the window as question marks.
#define IDS_NAME_NOT_SPELLED            100
#define IDS_PENDING_PAIR_NOT_PUT_BACK   101
#define IDS_APP_TITLE                   57344
