#pragma once
// The scanner of the model language: cuts the text of one chunk into the
// parser's tokens and classifies every identifier by what it names at the
// moment it is read.

#include <cstddef>
#include <istream>
#include <string>
#include <string_view>

#if !defined(yyFlexLexerOnce)
#undef yyFlexLexer
#define yyFlexLexer core_FlexLexer
#include <FlexLexer.h>
#endif

#include "Core/front/Parser.h"

namespace core {

class BaseParser;

// A flex scanner bound to a parser state. Its running location is the one
// of the parser state's current statement, looked up at every token, so a
// nested parse (an include) cannot disturb it. Names are interned through
// the parser state, so their views outlive the scanner's buffers.
class Scanner : public core_FlexLexer {
 public:
  // length: the length of the input when it is known; the buffer then takes
  // it whole at the first read. A token longer than the buffer otherwise
  // grows it step by step, every step moving and scanning the token again.
  Scanner(std::istream& input, BaseParser& state, std::size_t length = 0);
  ~Scanner() override;
  Scanner(const Scanner&) = delete;
  Scanner& operator=(const Scanner&) = delete;

  // The next token. Name errors of the identifier rule and characters that
  // no rule accepts throw Parser::syntax_error at the running location.
  virtual Parser::symbol_type lex();

 protected:
  // The fatal conditions of the input machinery: FatalError with flex's
  // message, IOReadError when reading the input failed. Never returns.
  void LexerError(const char* message) override;

 private:
  SourceLocation& location();
  // The token of an identifier (the matched text).
  Parser::symbol_type identifier(std::string_view text);
  // The token of a matched numeral; SyntaxError "invalid number `TEXT`"
  // when the text is not a number as a whole.
  Parser::symbol_type numberToken(std::string_view text);
  [[noreturn]] void invalidNumber(std::string_view text);
  // A declaration keyword: remembers its kind and returns it.
  Parser::symbol_type declarationKeyword(Parser::token_kind_type kind);
  // Moves the location to the next line; true when line breaks are tokens
  // now.
  bool lineBreak();
  // Text of a code block other than a word: kept, and its line breaks
  // counted in the location.
  void blockText(std::string_view text);
  // Whether a quote after an operand opens a text: every token of the
  // statement so far is a word of a command line.
  bool quoteOpensText() const;
  [[noreturn]] void invalidCharacter(unsigned char c);
  [[noreturn]] void invalidCharacter(unsigned char c, const SourceLocation& at);

  BaseParser* state_;
  // The text of the code block being read, up to the current piece.
  std::string block_;
};

}  // namespace core
