# The Anki package reader of the flashcard export test: anki-reader from the npm registry (its
# tarball checked against the sha256 below) and the three packages it imports, pinned by
# tests/Study/anki-reader/package-lock.json and installed by `npm ci` without install scripts.
# Debian has no Anki to read the packages with. The folder is named by the pins, so a new pin
# gets a fresh one; other clones share it.
if ! command -v npm >/dev/null; then
  say "npm is missing: the Anki package test will not read packages with anki-reader"
else
  ar_version=0.3.0
  ar_sum=33b7aa2041214fa37c8c91102c8b8a64c03d722622bdecbef403cab78238e605
  ar_lock="$here/tests/Study/anki-reader/package-lock.json"
  ar_key=$( (echo "$ar_version $ar_sum"; cat "$here/tests/Study/anki-reader/package.json" "$ar_lock") | sha256sum | cut -c1-12)
  ar_prefix="$QUORVEL_DEPS_ROOT/anki-reader-$ar_key"
  anki_reader_step() {
    local stage=$1 tmp tgz
    cp "$here/tests/Study/anki-reader/package.json" "$ar_lock" "$stage/"
    ( cd "$stage" && npm ci --ignore-scripts --no-audit --no-fund --silent )
    tmp=$(mktemp -d)
    tgz=$(npm_fetch "anki-reader@$ar_version" "$ar_sum" "$tmp")
    mkdir -p "$stage/node_modules/anki-reader"
    tar -xzf "$tgz" -C "$stage/node_modules/anki-reader" --strip-components=1 package
    rm -rf "$tmp"
  }
  if [ ! -f "$ar_prefix/.stamp" ]; then
    say "installing anki-reader for the Anki package test"
    dep_install "$ar_prefix" "$ar_prefix/.stamp" anki_reader_step
  fi
  dep_cmake_var QUORVEL_ANKI_READER_DIR "$ar_prefix"
fi
