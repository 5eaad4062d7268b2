# Global hotkeys on X11: XInput2 raw events to observe, XGrabKey to consume, XTest and XKB.
pkg_check_modules(HOTKEYS_X11 REQUIRED IMPORTED_TARGET x11 xi xtst)
target_link_libraries(quorvel_core PUBLIC PkgConfig::HOTKEYS_X11)
