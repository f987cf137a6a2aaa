# Writes OUTPUT, a C++ source that includes HEADER and defines
# `std::string_view FUNCTION()` in NAMESPACE as the exact bytes of INPUT.
#
#   cmake -DINPUT=a.sql -DOUTPUT=a.cpp -DHEADER=schema/schema.h
#         -DNAMESPACE=vc::schema -DFUNCTION=migration_1_sql -P embed_text.cmake
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "#include \"${HEADER}\"\n"
  "namespace ${NAMESPACE} {\n"
  "namespace {\n"
  "constexpr char kText[] = {${bytes}};\n"
  "}  // namespace\n"
  "std::string_view ${FUNCTION}() { return {kText, sizeof kText}; }\n"
  "}  // namespace ${NAMESPACE}\n")
