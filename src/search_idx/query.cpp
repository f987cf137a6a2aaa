#include "query.h"

#include <fmt/format.h>

#include <vector>

#include "text.h"

namespace vc::search_idx {
namespace {

struct Token {
  enum class Kind { Term, Phrase, And, Or } kind;
  std::string_view text;
  std::size_t position;  // character offset in the query, from 0
};

std::string_view operator_name(Token::Kind kind) { return kind == Token::Kind::And ? "AND" : "OR"; }

// Splits at white space and quotes, counting characters rather than bytes so
// that positions read naturally in the error text.
Result<std::vector<Token>, std::string> tokenize(std::string_view query) {
  std::vector<Token> tokens;
  std::size_t i = 0, position = 0;
  auto advance = [&] {
    // Step over one UTF-8 character.
    do ++i;
    while (i < query.size() && (static_cast<unsigned char>(query[i]) & 0xC0) == 0x80);
    ++position;
  };
  auto at_space = [&] {
    std::string_view rest = query.substr(i);
    return trim_leading_white_space(rest).size() != rest.size();
  };
  while (i < query.size()) {
    if (at_space()) {
      advance();
    } else if (query[i] == '"') {
      const std::size_t start_position = position;
      advance();
      const std::size_t begin = i;
      while (i < query.size() && query[i] != '"') advance();
      if (i == query.size())
        return fail(fmt::format("the phrase opened by the quote at position {} is never closed", start_position));
      tokens.push_back({Token::Kind::Phrase, query.substr(begin, i - begin), start_position});
      advance();
    } else {
      const std::size_t begin = i, start_position = position;
      while (i < query.size() && query[i] != '"' && !at_space()) advance();
      std::string_view word = query.substr(begin, i - begin);
      Token::Kind kind = word == "AND" ? Token::Kind::And : word == "OR" ? Token::Kind::Or : Token::Kind::Term;
      tokens.push_back({kind, word, start_position});
    }
  }
  return tokens;
}

bool is_operand(const Token& token) {
  return token.kind == Token::Kind::Term || token.kind == Token::Kind::Phrase;
}

}  // namespace

Result<std::string, std::string> to_fts5_query(std::string_view query) {
  auto tokens = tokenize(query);
  if (!tokens) return fail(std::move(tokens).error());
  std::string out;
  for (std::size_t i = 0; i < tokens->size(); ++i) {
    const Token& token = (*tokens)[i];
    if (is_operand(token)) {
      if (i > 0 && is_operand((*tokens)[i - 1])) out += " OR ";
      // Inside an FTS5 string a quote is written twice; ours never contain one.
      // FTS5 reads its query only up to a NUL, so a NUL goes in as the word
      // separator the tokenizer takes it for.
      out += '"';
      for (char c : token.text) out += c == '\0' ? ' ' : c;
      out += '"';
      continue;
    }
    const bool left = i > 0 && is_operand((*tokens)[i - 1]);
    const bool right = i + 1 < tokens->size() && is_operand((*tokens)[i + 1]);
    if (!left || !right)
      return fail(fmt::format("operator {} at position {} needs a term or phrase on {} side",
                              operator_name(token.kind), token.position, left ? "its right" : "its left"));
    out += token.kind == Token::Kind::And ? " AND " : " OR ";
  }
  return out;
}

}  // namespace vc::search_idx
