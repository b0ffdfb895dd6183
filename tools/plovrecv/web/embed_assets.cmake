# Writes a C++ source that holds the page's files: cmake -DOUT=... -DDIR=...
# -P embed_assets.cmake. Each file becomes a raw string literal.
set(assets
  "/index.html|text/html|index.html"
  "/card.html|text/html|card.html"
  "/login.html|text/html|login.html"
  "/app.js|text/javascript|app.js"
  "/card.js|text/javascript|card.js"
  "/errors.js|text/javascript|errors.js"
  "/style.css|text/css|style.css")
set(body "// Made by embed_assets.cmake from tools/plovrecv/web/assets; do not edit.\n")
string(APPEND body "#include \"plovrecv/web/web_assets.h\"\n\nnamespace plovrecv {\n\nnamespace {\n")
set(table "")
set(index 0)
foreach(asset ${assets})
  string(REPLACE "|" ";" asset_fields "${asset}")
  list(GET asset_fields 0 path)
  list(GET asset_fields 1 type)
  list(GET asset_fields 2 file)
  file(READ "${DIR}/${file}" content)
  string(FIND "${content}" ")webasset\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "${file} holds the raw string's end marker")
  endif()
  string(APPEND body "constexpr char kAsset${index}[] = R\"webasset(${content})webasset\";\n")
  string(APPEND table "    {\"${path}\", \"${type}; charset=utf-8\", {kAsset${index}, sizeof kAsset${index} - 1}},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(APPEND body "\nconstexpr WebAsset kAssets[] = {\n${table}};\n\n}  // namespace\n\n")
string(APPEND body "std::span<const WebAsset> WebAssets() {\n  return kAssets;\n}\n\n")
string(APPEND body "const WebAsset* FindWebAsset(std::string_view path) {\n")
string(APPEND body "  for (const WebAsset& asset : kAssets) {\n")
string(APPEND body "    if (asset.path == path) return &asset;\n  }\n  return nullptr;\n}\n\n")
string(APPEND body "}  // namespace plovrecv\n")
file(WRITE "${OUT}.tmp" "${body}")
file(COPY_FILE "${OUT}.tmp" "${OUT}" ONLY_IF_DIFFERENT)
