# The diagram canvas's web app: the Excalidraw UMD bundle with its assets, and the React and
# ReactDOM UMD files it runs on, from the npm registry (each tarball checked against its sha256
# below). Only the production files are kept; the build copies them into share/quorvel/Excalidraw
# beside the page of our own (resources/Excalidraw). Other clones share the cache folder.
ex_version=0.17.6
ex_sum=480dd1ea12156d84acd8af0605fcec894326c07f152f7ed2212145b9864ed4e7
react_version=18.2.0
react_sum=a151f7caec911760e42b7a6f6f1dfcaba141fd11ff49e2af901a2eee0366297c
react_dom_sum=20a71e86b691f860c781f3732a85c7b3c63c4d3d9a803dca9dfe6ed0eb30e2ef
ex_prefix="$QUORVEL_DEPS_ROOT/excalidraw-$ex_version-react-$react_version"
if ! command -v npm >/dev/null; then
  say "npm is missing: the diagram canvas will say that its web app is not installed"
else
  excalidraw_step() {
    local stage=$1 tmp tgz
    tmp=$(mktemp -d)
    tgz=$(npm_fetch "@excalidraw/excalidraw@$ex_version" "$ex_sum" "$tmp/excalidraw")
    tar -xzf "$tgz" -C "$tmp/excalidraw" package/dist/excalidraw.production.min.js package/dist/excalidraw.production.min.js.LICENSE.txt \
      package/dist/excalidraw-assets
    cp "$tmp/excalidraw/package/dist/excalidraw.production.min.js" "$tmp/excalidraw/package/dist/excalidraw.production.min.js.LICENSE.txt" "$stage/"
    cp -r "$tmp/excalidraw/package/dist/excalidraw-assets" "$stage/"
    tgz=$(npm_fetch "react@$react_version" "$react_sum" "$tmp/react")
    tar -xzf "$tgz" -C "$tmp/react" package/umd/react.production.min.js package/LICENSE
    cp "$tmp/react/package/umd/react.production.min.js" "$stage/"
    cp "$tmp/react/package/LICENSE" "$stage/LICENSE.react"
    tgz=$(npm_fetch "react-dom@$react_version" "$react_dom_sum" "$tmp/react-dom")
    tar -xzf "$tgz" -C "$tmp/react-dom" package/umd/react-dom.production.min.js package/LICENSE
    cp "$tmp/react-dom/package/umd/react-dom.production.min.js" "$stage/"
    cp "$tmp/react-dom/package/LICENSE" "$stage/LICENSE.react-dom"
    rm -rf "$tmp"
  }
  if [ ! -f "$ex_prefix/.stamp" ]; then
    say "fetching the Excalidraw web app ($ex_version, React $react_version)"
    dep_install "$ex_prefix" "$ex_prefix/.stamp" excalidraw_step
  fi
  dep_cmake_var QUORVEL_EXCALIDRAW_DIST_DIR "$ex_prefix"
fi
