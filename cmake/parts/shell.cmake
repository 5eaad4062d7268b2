# The app shell: the maker's web site that the Help menu opens (its "/help" page and the root).
set(QUORVEL_WEBSITE "https://quorvel.app" CACHE STRING "Address of the maker's web site")
quorvel_target_of(App lib)
target_compile_definitions(${lib} PRIVATE QUORVEL_WEBSITE="${QUORVEL_WEBSITE}")
