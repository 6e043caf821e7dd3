# Writes OUTPUT, a C++ source that holds each file of PAGE_FILES (a list of
# paths; their names, without folder, are the asset names) as bytes, and the
# table TABLE (PageAssets, ExampleFiles: view_page.h) that view_page.cpp
# serves them from. Run at build time (cmake -P), so that an edit of the
# page rebuilds the program.
set(entries "")
set(arrays "")
set(index 0)
foreach(file IN LISTS PAGE_FILES)
  get_filename_component(name "${file}" NAME)
  file(READ "${file}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  math(EXPR size "${hex_length} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "\\\\x\\1" escaped "${hex}")
  string(APPEND arrays "constexpr char Asset${index}[] = \"${escaped}\";\n")
  string(APPEND entries "    {\"${name}\", std::string_view(Asset${index}, ${size})},\n")
  math(EXPR index "${index} + 1")
endforeach()
string(CONCAT source
  "// Made by embed_page.cmake: do not edit.\n"
  "#include \"view/view_page.h\"\n\n"
  "namespace {\n${arrays}}  // namespace\n\n"
  "const std::vector<PageAsset>& ${TABLE}() {\n"
  "  static const std::vector<PageAsset> assets{\n${entries}  };\n"
  "  return assets;\n"
  "}\n")
file(WRITE "${OUTPUT}.tmp" "${source}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
