#include "engine/storage/text/sql_quoting.h"

namespace zeltim {

std::string QuoteSQLString(std::string_view Text) {
  std::string result = "'";
  bool inLiteral = true;
  for (char c : Text) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32) {
      if (inLiteral) result += '\'';
      inLiteral = false;
      result += "+#";
      result += std::to_string(code);
      continue;
    }
    if (!inLiteral) result += "+'";
    inLiteral = true;
    result += c;
    if (c == '\'') result += c;
  }
  if (inLiteral) result += '\'';
  return result;
}

std::string UndoubleQuotes(char QuoteChar, std::string_view Text) {
  auto isQuote = [QuoteChar](char c) {
    if (QuoteChar == '"' || QuoteChar == '\'') return c == QuoteChar;
    return c == '"' || c == '\'';
  };
  std::string result(Text);
  // From the end, a pair found is collapsed and the scan goes on before it, so a run of
  // four quotes gives two.
  for (size_t i = result.size(); i >= 2;) {
    if (isQuote(result[i - 1]) && result[i - 2] == result[i - 1]) {
      result.erase(i - 1, 1);
      i -= 2;
    } else {
      --i;
    }
  }
  return result;
}

}  // namespace zeltim
