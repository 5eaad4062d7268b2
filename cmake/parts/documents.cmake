# Documents: PDF text through poppler-cpp, DOCX and EPUB archives through libzip, HTML and the
# EPUB package through libxml2's parsers (never the network), Markdown through cmark, word
# stems through hunspell with the US English dictionary, the language guess through
# libexttextcat.
quorvel_target_of(Documents lib)
pkg_check_modules(DOCS_POPPLER REQUIRED IMPORTED_TARGET poppler-cpp)
pkg_check_modules(DOCS_ZIP REQUIRED IMPORTED_TARGET libzip)
pkg_check_modules(DOCS_XML REQUIRED IMPORTED_TARGET libxml-2.0)
pkg_check_modules(DOCS_CMARK REQUIRED IMPORTED_TARGET libcmark)
pkg_check_modules(DOCS_HUNSPELL REQUIRED IMPORTED_TARGET hunspell)
pkg_check_modules(DOCS_TEXTCAT REQUIRED IMPORTED_TARGET libexttextcat)
target_link_libraries(${lib} PUBLIC PkgConfig::DOCS_POPPLER PkgConfig::DOCS_ZIP PkgConfig::DOCS_XML
  PkgConfig::DOCS_CMARK PkgConfig::DOCS_HUNSPELL PkgConfig::DOCS_TEXTCAT)
target_compile_definitions(${lib} PUBLIC
  QUORVEL_HUNSPELL_DIR="/usr/share/hunspell"
  QUORVEL_TEXTCAT_DIR="/usr/share/libexttextcat")
