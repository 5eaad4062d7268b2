# Global hotkeys on X11: XInput2 raw events to observe, XGrabKey to consume, XTest and XKB.
pkg_check_modules(HOTKEYS_X11 REQUIRED IMPORTED_TARGET x11 xi xtst)
quorvel_target_of(Platform lib)
target_link_libraries(${lib} PUBLIC PkgConfig::HOTKEYS_X11)
