# Help and About: the maker's addresses and notices are settings of the build (empty unless set;
# an empty one hides its row), and the phone app page draws its QR codes with libqrencode.
set(QUORVEL_WEBSITE_URL "" CACHE STRING "The maker's web site (https origin): the Help menu, About, Feedback and the documentation link to it")
set(QUORVEL_SUPPORT_EMAIL "" CACHE STRING "The support e-mail address shown in About and the documentation")
set(QUORVEL_PHONE_APP_LINK "" CACHE STRING "The smart link to the phone app's store pages")
set(QUORVEL_COPYRIGHT "" CACHE STRING "The copyright line of the About window")
set(QUORVEL_APP_ID "com.halcyra.app" CACHE STRING "The app identifier; it decides the edition the build reports")
quorvel_target_of(UI/Help lib)
target_compile_definitions(${lib} PRIVATE
  QUORVEL_WEBSITE_URL="${QUORVEL_WEBSITE_URL}" QUORVEL_SUPPORT_EMAIL="${QUORVEL_SUPPORT_EMAIL}"
  QUORVEL_PHONE_APP_LINK="${QUORVEL_PHONE_APP_LINK}" QUORVEL_COPYRIGHT="${QUORVEL_COPYRIGHT}")
quorvel_target_of(AutoComplete edition_lib)
target_compile_definitions(${edition_lib} PRIVATE QUORVEL_APP_ID="${QUORVEL_APP_ID}")
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
target_link_libraries(${lib} PUBLIC PkgConfig::QRENCODE)
