/*
 * Turns matched text into parser tokens and keeps the running location of the current statement in
 * step. The identifier path picks a name's token by checking, in order, the built-in functions,
 * the last declaration keyword, the name kinds registered by grammar actions, table heads, the
 * workspace's symbols and the defines. The keyword remembered by declarationKeyword is cleared
 * once a name has used it. Numbers, line breaks, block text and bad characters each have their own
 * helper, and their syntax errors carry the running location.
 */
#include "Core/front/Scanner.h"

#include <fmt/format.h>
#include <locale.h>

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "Core/data/CSVReader.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/BuiltinFunctions.h"
#include "Core/interp/ParserException.h"
#include "Core/interp/Stmt.h"
#include "Core/values/Define.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

using token = Parser::token;

// The name kinds that grammar actions register, and their tokens.
Parser::symbol_type nameOfKind(int kind, std::string_view name, const SourceLocation& at) {
  // Kinds 5 and 6, and any unlisted kind, give an empty symbol, which identifier takes as "not
  // registered" before going on with its other lookups.
  switch (kind) {
    case 1: return Parser::make_LOGICAL_SYMBOL_NAME(name, at);
    case 2: return Parser::make_SET_SYMBOL_NAME(name, at);
    case 3: return Parser::make_VAR_SYMBOL_NAME(name, at);
    case 4: return Parser::make_CONST_SYMBOL_NAME(name, at);
    case 7: return Parser::make_TENSOR_SYMBOL_NAME(name, at);
    case 8:
    case 9: return Parser::make_STRUCT_SYMBOL(name, at);
    case 10: return Parser::make_DUCK_SYMBOL(name, at);
    default: return Parser::symbol_type();
  }
}

}  // namespace

Scanner::Scanner(std::istream& input, BaseParser& state, std::size_t length)
    : core_FlexLexer(&input, nullptr), state_(&state) {
  // The buffer holds the input and flex's two end marks; inputs beyond
  // the reach of an int are read piece by piece.
  constexpr std::size_t kWhole = std::numeric_limits<int>::max() / 2;
  // A length of 0 (unknown), or one of kWhole or more, keeps flex's default buffer; otherwise 100
  // bytes of input get a buffer of 102.
  if (length > 0 && length < kWhole)
    yy_switch_to_buffer(yy_create_buffer(input, static_cast<int>(length) + 2));
}

Scanner::~Scanner() = default;

SourceLocation& Scanner::location() { return state_->currentStatement->location(); }

// flex's message text is the only sign of which failure occurred, so the read failure is told
// apart by exact comparison; every other message is fatal.
void Scanner::LexerError(const char* message) {
  if (std::strcmp(message, "input in flex scanner failed") == 0)
    throw Exception(IOReadError, message);
  throw Exception(FatalError, message);
}

Parser::symbol_type Scanner::numberToken(std::string_view text) {
  // The exponent letters d and D read as e, whatever the host's locale; a
  // copy is made only for a number that has one.
  std::string spelled;
  std::string_view numeral = text;
  // Example: "1.5d3" becomes "1.5e3" and reads as 1500; a numeral with no d or D is parsed in
  // place from the matched text.
  if (numeral.find_first_of("dD") != std::string_view::npos) {
    spelled.assign(text);
    for (char& c : spelled)
      if (c == 'd' || c == 'D') c = 'e';
    numeral = spelled;
  }
  const char* first = numeral.data();
  const char* last = first + numeral.size();
  double value = 0.0;
  const auto [end, error] = std::from_chars(first, last, value);
  // If from_chars stops before the end, as on "1e" where it reads only "1", the whole text is
  // invalid rather than read as a shorter number.
  if (end != last) invalidNumber(text);
  // Beyond the range of a double (infinity, or 0 for a number that is
  // not): refused as the data readers refuse it.
  if (error == std::errc::result_out_of_range)
    throw ParserException(ValueError, beyondRangeText(text), *state_->currentStatement, location());
  return Parser::make_NUMBER(value, location());
}

void Scanner::invalidNumber(std::string_view text) {
  throw Parser::syntax_error(location(), fmt::format("invalid number `{}`", text));
}

Parser::symbol_type Scanner::declarationKeyword(Parser::token_kind_type kind) {
  // The kind stays remembered until identifier clears it, so it governs the next name read after
  // the keyword.
  state_->setLastDeclKeyword(kind);
  return Parser::symbol_type(kind, location());
}

bool Scanner::lineBreak() {
  // Counts one line, then starts the next token's span there; the returned flag lets the rule
  // choose between emitting a line-break token and skipping it.
  location().lines(1);
  location().step();
  return state_->newlinesAreTokens();
}

Parser::symbol_type Scanner::identifier(std::string_view text) {
  const SourceLocation& at = location();
  // Built-in function names win over every other lookup, even when a declaration keyword comes
  // right before them.
  if (isBuiltinFunction(text)) return Parser::make_FUNC_NAME(state_->intern(text), at);
  const int keyword = state_->lastDeclKeyword();
  // The name after "let" is always a plain name, whatever it names.
  if (keyword == token::LET) {
    state_->setLastDeclKeyword(0);
    return Parser::make_NAME(state_->intern(text), at);
  }
  // Interned before the remaining lookups, so the returned tokens hold views that stay valid after
  // the scanner's buffer moves on.
  const std::string_view name = state_->intern(text);
  const int kind = state_->nameKind(name);
  if (Parser::symbol_type byKind = nameOfKind(kind, name, at); !byKind.empty()) {
    state_->setLastDeclKeyword(0);
    return byKind;
  }
  const std::string key(name);
  Workspace& workspace = *state_->workspace();
  // The names of a table's head may be given again, as a data frame given
  // again gives them: a parameter, or the index set an earlier table made,
  // which the table replaces.
  if (keyword == token::PARAM) {
    // After param, a name that follows a colon or the keyword do starts a table head; any other
    // previous token ends it.
    const int previous = state_->currentStatement->lastToken().kind;
    state_->setTableHead(previous == Parser::symbol_kind::S_COLON ||
                         previous == Parser::symbol_kind::S_KW_DO);
  }
  // A name that is also a define is not taken as a table head name and goes on to the checks
  // below.
  if (state_->inTableHead() && !state_->DefineManager::find(name))
    if (const SymbolPtr held = workspace.symbols().find(key);
        held && (isParameterType(held->type()) ||
                 (held->type() == SetType && held->madeByTable()))) {
      state_->setLastDeclKeyword(0);
      return Parser::make_NAME(name, at);
    }
  switch (keyword) {
    case token::SET:
    case token::PARAM:
    case token::VAR:
    case token::SOS:
    case token::TREE:
    case token::DEF:
      // A declared name must be new.
      state_->setLastDeclKeyword(0);
      // The keyword is cleared before the check, so only the name right after it must be new; a
      // later name is looked up as a use.
      if (workspace.symbols().find(key) || state_->DefineManager::find(name))
        throw Parser::syntax_error(at, fmt::format("NameError: name `{}` already in use", name));
      if (keyword == token::DEF) return Parser::make_DEFNAME(state_->declareDefine(name), at);
      return Parser::make_NAME(name, at);
    default:
      break;
  }
  // A symbol's token follows its current type, so the same name gives SOLVED_VARIABLE_SYMBOL
  // instead of VARIABLE_SYMBOL once its type is VarSolvedType.
  if (SymbolPtr symbol = workspace.symbols().find(key)) {
    switch (symbol->type()) {
      case NoneType:
        throw Parser::syntax_error(at, fmt::format("NameError: symbol {} not initialised", name));
      case NumberType:
      case StringType:
      case TensorType:
        return Parser::make_CONST_SYMBOL(std::move(symbol), at);
      case SetType:
        return Parser::make_SET_SYMBOL(std::move(symbol), at);
      case VarType:
        return Parser::make_VARIABLE_SYMBOL(std::move(symbol), at);
      case VarSolvedType:
      case MatrixVarSolvedType:
        return Parser::make_SOLVED_VARIABLE_SYMBOL(std::move(symbol), at);
      case MatrixVarType:
        return Parser::make_NDVARIABLE_SYMBOL(std::move(symbol), at);
      case ConstraintType:
        return Parser::make_CONSTRAINT_SYMBOL(std::move(symbol), at);
      case ObjectiveType:
        return Parser::make_OBJECTIVE_SYMBOL(std::move(symbol), at);
      default:
        throw Parser::syntax_error(at, fmt::format("NameError: name '{}' is not defined", name));
    }
  }
  // Defines are consulted only when the workspace has no symbol of that name, so a symbol shadows
  // a define with the same name; kinds 0 and 1 both give CONSTDEF.
  if (std::shared_ptr<Define> define = state_->DefineManager::find(name)) {
    switch (define->kind()) {
      case 0:
      case 1: return Parser::make_CONSTDEF(std::move(define), at);
      case 2: return Parser::make_BOOLDEF(std::move(define), at);
      case 3: return Parser::make_SETDEF(std::move(define), at);
      case 4: return Parser::make_VARDEF(std::move(define), at);
      default:
        throw Parser::syntax_error(at, fmt::format("NameError: name '{}' is not defined", name));
    }
  }
  // A name known nowhere is a plain NAME; whether it may stand there is left to the grammar.
  return Parser::make_NAME(name, at);
}

void Scanner::blockText(std::string_view text) {
  block_.append(text);
  int breaks = 0;
  std::size_t lineStart = 0;
  // Example: "ab\r\ncd" counts one break (the \r\n pair is one) and leaves lineStart at 4, so the
  // location moves one line and then 2 columns for "cd"; a lone \r or \n also counts as one break.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n' && text[i] != '\r') continue;
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    ++breaks;
    lineStart = i + 1;
  }
  // Text with no line break leaves the location untouched here.
  if (breaks == 0) return;
  location().lines(breaks);
  location().columns(static_cast<int>(text.size() - lineStart));
}

bool Scanner::quoteOpensText() const {
  const Stmt& chunk = *state_->currentStatement;
  // Example: after "display x", whose two tokens are both leading words, a quote opens a text; an
  // empty statement, or one with a token that is not a leading word, gives false.
  return chunk.statementTokens() > 0 && chunk.leadingWords() == chunk.statementTokens();
}

void Scanner::invalidCharacter(unsigned char c) { invalidCharacter(c, location()); }

void Scanner::invalidCharacter(unsigned char c, const SourceLocation& at) {
  // Printable ASCII is shown as itself and any other byte as two hex digits, so byte 0xC3 shows as
  // \xC3.
  const std::string shown =
      c >= 0x20 && c < 0x7f ? std::string(1, static_cast<char>(c)) : fmt::format("\\x{:02X}", c);
  std::string message = "invalid character " + shown;
  // A letter such as "ä" in a name: its first byte is where the scan stops.
  if (c >= 0x80)
    message += ": names are made of ASCII letters, digits and `_`; other characters stand only "
               "in quoted texts and comments";
  throw Parser::syntax_error(at, message);
}

}  // namespace core
