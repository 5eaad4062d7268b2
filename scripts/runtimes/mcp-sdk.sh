# The MCP client that the relay program's interoperability test drives it with: the npm
# packages pinned by tests/Relay/package-lock.json, installed by `npm ci` without running
# their install scripts. The folder is named by the lock's content, so a new pin gets a fresh one.
if ! command -v npm >/dev/null; then
  say "npm is missing: the relay's MCP client test will be skipped"
else
  mcp_lock="$here/tests/Relay/package-lock.json"
  mcp_key=$(cat "$here/tests/Relay/package.json" "$mcp_lock" | sha256sum | cut -c1-12)
  mcp_prefix="$QUORVEL_DEPS_ROOT/mcp-sdk-$mcp_key"
  mcp_sdk_step() {
    cp "$here/tests/Relay/package.json" "$mcp_lock" "$1/"
    ( cd "$1" && npm ci --ignore-scripts --no-audit --no-fund --silent )
  }
  if [ ! -f "$mcp_prefix/.stamp" ]; then
    say "installing the MCP client packages for the relay's test"
    dep_install "$mcp_prefix" "$mcp_prefix/.stamp" mcp_sdk_step
  fi
  dep_cmake_var QUORVEL_MCP_SDK_DIR "$mcp_prefix"
fi
