# The app shell: the maker's web site that the Help menu opens (its "/help" page and the root).
set(QUORVEL_WEBSITE "https://quorvel.app" CACHE STRING "Address of the maker's web site")
target_compile_definitions(quorvel_core PRIVATE QUORVEL_WEBSITE="${QUORVEL_WEBSITE}")
