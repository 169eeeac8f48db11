#pragma once
// What the scanner makes of a text, for tests: one line per token with its
// kind name, its value and its location,
//
//   name "x" at 1.1-1.2
//   ' at 1.2-1.3
//   end of file at 1.3
//
// and a scanner that logs every token the parser pulls, so a test can see
// statements run between tokens.

#include <fmt/format.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Core/front/BaseParser.h"
#include "Core/front/Parser.h"
#include "Core/front/Scanner.h"
#include "Core/interp/Stmt.h"
#include "Core/values/Define.h"
#include "Core/values/Symbol.h"
#include "support/TreePrinter.h"
#include "workspace/Workspace.h"

namespace testsupport {

// The text of a token's value; empty for tokens without one. Texts are
// quoted, with line breaks shown as "\n"; symbols and defines show their
// names.
inline std::string tokenValue(const core::Parser::symbol_type& token) {
  using K = core::Parser::symbol_kind;
  const auto& v = token.value;
  switch (token.kind()) {
    case K::S_NUMBER:
      return fmt::format("{}", v.as<double>());
    case K::S_STRING:
    case K::S_FSTRING:
      return "\"" + treeprinter::oneLine(v.as<std::string>()) + "\"";
    case K::S_SCALE:
    case K::S_SEPARATE:
    case K::S_CHECKONLY:
    case K::S_INDICATOR:
      return std::to_string(v.as<int>());
    case K::S_NAME:
    case K::S_AT_NAME:
    case K::S_FUNC_NAME:
    case K::S_LOGICAL_SYMBOL_NAME:
    case K::S_CONST_SYMBOL_NAME:
    case K::S_SET_SYMBOL_NAME:
    case K::S_VAR_SYMBOL_NAME:
    case K::S_TENSOR_SYMBOL_NAME:
    case K::S_STRUCT_SYMBOL:
    case K::S_DUCK_SYMBOL:
    case K::S_EMBED_CODE_BLOCK:
      return "\"" + treeprinter::oneLine(std::string(v.as<std::string_view>())) + "\"";
    case K::S_CONST_SYMBOL:
    case K::S_VARIABLE_SYMBOL:
    case K::S_NDVARIABLE_SYMBOL:
    case K::S_SOLVED_VARIABLE_SYMBOL:
    case K::S_SET_SYMBOL:
    case K::S_CONSTRAINT_SYMBOL:
    case K::S_OBJECTIVE_SYMBOL:
      return v.as<core::SymbolPtr>()->name();
    case K::S_CONSTDEF:
    case K::S_BOOLDEF:
    case K::S_SETDEF:
    case K::S_VARDEF:
    case K::S_DEFNAME:
      return std::string(v.as<std::shared_ptr<core::Define>>()->name());
    default:
      return std::string();
  }
}

// "KIND VALUE at LINE.COLUMN-LINE.COLUMN" (the end only when it differs).
inline std::string tokenLine(const core::Parser::symbol_type& token) {
  std::string line = core::Parser::symbol_name(token.kind());
  const std::string value = tokenValue(token);
  if (!value.empty()) line += ' ' + value;
  const core::SourceLocation& at = token.location;
  line += fmt::format(" at {}.{}", at.begin.line, at.begin.column);
  if (at.end.line != at.begin.line || at.end.column != at.begin.column)
    line += fmt::format("-{}.{}", at.end.line, at.end.column);
  return line;
}

// Makes text the current chunk of the workspace's parser state.
inline std::shared_ptr<core::Stmt> startChunk(core::Workspace& ws, const std::string& text) {
  auto chunk = std::make_shared<core::Stmt>(core::ChunkStmt, "<stdin>", text, 1);
  ws.parser().currentStatement = chunk;
  return chunk;
}

// The tokens of text, up to and including the end of file, as the scanner
// classifies them in this workspace. A scanner error is raised as the parser
// would raise it (a positioned NameError or SyntaxError).
inline std::vector<std::string> tokenDump(core::Workspace& ws, const std::string& text) {
  startChunk(ws, text);
  std::istringstream input(text);
  core::Scanner scanner(input, ws.parser());
  core::Parser parser(scanner, ws.parser());
  std::vector<std::string> lines;
  for (;;) {
    const auto next = [&] {
      try {
        return scanner.lex();
      } catch (const core::Parser::syntax_error& e) {
        parser.error(e);
        throw;
      }
    };
    const core::Parser::symbol_type token = next();
    lines.push_back(tokenLine(token));
    if (token.kind() == core::Parser::symbol_kind::S_YYEOF) return lines;
  }
}

// A scanner that appends the line of every token it hands out to a log.
class LoggingScanner : public core::Scanner {
 public:
  LoggingScanner(std::istream& input, core::BaseParser& state, std::vector<std::string>& log)
      : core::Scanner(input, state), log_(&log) {}
  core::Parser::symbol_type lex() override {
    core::Parser::symbol_type token = core::Scanner::lex();
    log_->push_back("token " + tokenLine(token));
    return token;
  }

 private:
  std::vector<std::string>* log_;
};

// Parses text as one chunk without running its statements: the log gets a
// line per token pulled and, where a statement would run, "run" and the
// first line of its tree, then the tree's other lines. Errors pass through.
inline int parseLogged(core::Workspace& ws, const std::string& text,
                       std::vector<std::string>& log) {
  core::BaseParser& state = ws.parser();
  struct ObserverOff {
    core::BaseParser& state;
    ~ObserverOff() { state.setStatementObserver(nullptr); }
  } off{state};
  state.setStatementObserver(
      [&log](const core::CodeNodePtr& root) {
        std::istringstream tree(printTree(root));
        std::string line;
        std::getline(tree, line);
        log.push_back("run " + line);
        while (std::getline(tree, line)) log.push_back(line);
      },
      true);
  startChunk(ws, text);
  std::istringstream input(text);
  LoggingScanner scanner(input, state, log);
  core::Parser parser(scanner, state);
  return parser.parse();
}

}  // namespace testsupport
