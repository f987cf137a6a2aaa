# Writes OUTPUT, a C++ source defining FUNCTION() in namespace vc::schema as
# the exact bytes of INPUT.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "(..)" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}"
  "#include \"schema/schema.h\"\n"
  "namespace vc::schema {\n"
  "namespace {\n"
  "constexpr char kText[] = {${bytes}};\n"
  "}  // namespace\n"
  "std::string_view ${FUNCTION}() { return {kText, sizeof kText}; }\n"
  "}  // namespace vc::schema\n")
