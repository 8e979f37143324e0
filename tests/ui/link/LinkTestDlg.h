#pragma once

// The test's own dialog: static texts of every alignment that the link label is bound to.
#define IDD_LINK_TEST       900
#define IDC_LEFT            901
#define IDC_CENTRED         902
#define IDC_RIGHT           903
#define IDC_CENTRED_IMAGE   904
#define IDC_NARROW_CENTRED  905
#define IDC_NARROW_RIGHT    906
#define IDC_CHINESE         907
#define IDC_EMPTY           908
