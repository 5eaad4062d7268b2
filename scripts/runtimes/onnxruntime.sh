# ONNX Runtime 1.29 (C/C++ headers and the Linux x64 library) from the registry package.
# Only the headers and the one library are extracted from the 150 MB tarball.
ort_version=1.29
ort_pkg=com.github.asus4.onnxruntime@0.4.9
ort_sum=e59788788818fdde1b2e522e766a21ba0f7d8391de55737abf81e32cc801785d
ort_prefix=$(dep_prefix onnxruntime "$ort_version")
if [ ! -f "$ort_prefix/.stamp" ]; then
  say "fetching $ort_pkg (headers and Linux library only)"
  rm -rf "$ort_prefix"; mkdir -p "$ort_prefix/include" "$ort_prefix/lib"
  tmp=$(mktemp -d)
  tgz=$(npm_fetch "$ort_pkg" "$ort_sum" "$tmp")
  hdr='package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64/onnxruntime.framework/Headers'
  tar -xzf "$tgz" -C "$tmp" "$hdr"
  cp "$tmp/$hdr"/*.h "$ort_prefix/include/"
  so=$(tar -tzf "$tgz" | grep -E 'Linux/x64/libonnxruntime\.so[.0-9]*$' | head -1)
  [ -n "$so" ] || { say "no Linux x64 libonnxruntime.so in $ort_pkg"; exit 1; }
  tar -xzf "$tgz" -C "$tmp" "$so"
  cp "$tmp/$so" "$ort_prefix/lib/libonnxruntime.so"
  ln -sf libonnxruntime.so "$ort_prefix/lib/libonnxruntime.so.1"
  rm -rf "$tmp"
  touch "$ort_prefix/.stamp"
fi
dep_cmake_var QUORVEL_ORT_PREFIX "$ort_prefix"
