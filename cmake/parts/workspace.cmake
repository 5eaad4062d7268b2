# Platform/Workspace reads the active window and its properties through Xlib.
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
quorvel_target_of(Platform lib)
target_link_libraries(${lib} PUBLIC PkgConfig::X11)
