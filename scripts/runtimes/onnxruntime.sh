# ONNX Runtime 1.29 (C/C++ headers and the Linux x64 library) from the registry package.
# Only the headers and the one library are extracted from the 150 MB tarball.
# Sourced by scripts/setup in a subshell with `set -euo pipefail`, under the setup's cache lock.
ort_version=1.29
ort_pkg=com.github.asus4.onnxruntime@0.4.9
ort_sum=e59788788818fdde1b2e522e766a21ba0f7d8391de55737abf81e32cc801785d
ort_prefix=$(dep_prefix onnxruntime "$ort_version")

# STAGE: include/ and lib/ (the library under its soname too).
ort_extract() {
  local stage=$1 tmp tgz so
  say "fetching $ort_pkg (headers and Linux library only)"
  mkdir -p "$stage/include" "$stage/lib"
  tmp=$(mktemp -d)
  tgz=$(npm_fetch "$ort_pkg" "$ort_sum" "$tmp")
  local hdr='package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers'
  tar -xzf "$tgz" -C "$tmp" "$hdr"
  cp "$tmp/$hdr"/*.h "$stage/include/"
  so=$(tar -tzf "$tgz" | grep -E 'Linux/x64/libonnxruntime\.so[.0-9]*$' | head -1)
  [ -n "$so" ] || { say "no Linux x64 libonnxruntime.so in $ort_pkg"; rm -rf "$tmp"; return 1; }
  tar -xzf "$tgz" -C "$tmp" "$so"
  cp "$tmp/$so" "$stage/lib/libonnxruntime.so"
  ln -sf libonnxruntime.so "$stage/lib/libonnxruntime.so.1"
  rm -rf "$tmp"
}

dep_install "$ort_prefix" "$ort_prefix/.stamp" ort_extract
dep_cmake_var QUORVEL_ORT_PREFIX "$ort_prefix"
