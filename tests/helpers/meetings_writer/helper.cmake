# The meetings writer drives the real meetings store: it links the meetings layer.
quorvel_target_of(Meetings meetings_lib)
target_link_libraries(quorvel-test-meetings-writer PRIVATE ${meetings_lib})
