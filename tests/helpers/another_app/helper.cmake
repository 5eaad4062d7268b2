# The helper takes the clipboard with the X server's time now, through Qt's X11 extras.
target_link_libraries(quorvel-test-another-app PRIVATE Qt6::GuiPrivate)
