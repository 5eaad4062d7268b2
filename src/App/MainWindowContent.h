#pragma once
// What the main window shows: its tabs' screens, its sheets, the first-run setup and the
// sidebar's card. The shell composes them here, so the screen folders need not know each other.

#include "UI/MainWindow/MainView.h"

/// The main window's content, built from the tables in MainWindowContent.cpp.
MainViewContent mainWindowContent();
