# The popup stress program installs the app's own Wayland window handling: it links the base layer.
quorvel_target_of(Base base_lib)
target_link_libraries(quorvel-test-popup-stress PRIVATE ${base_lib})
