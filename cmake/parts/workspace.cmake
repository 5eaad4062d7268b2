# Platform/Workspace reads the active window and its properties through Xlib.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
target_link_libraries(quorvel_core PUBLIC PkgConfig::X11)
