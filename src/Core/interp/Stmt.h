#pragma once
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <unordered_map>

#include "Core/Forward.h"
#include "Core/interp/SourceLocation.h"

namespace core {

// The kinds of a source chunk. print names 0 to 9; the workspace makes every
// chunk with kind 11, a raw source chunk.
enum StmtType : int32_t {
  UnknownStmt = 0,
  SetStmt = 1,
  ParamStmt = 2,
  VarStmt = 3,
  MinStmt = 4,
  MaxStmt = 5,
  ConsStmt = 6,
  DefineStmt = 7,
  PrintStmt = 8,
  SOSStmt = 9,
  ChunkStmt = 11,
};

// One chunk of source text: typed text, or the part of a model file between
// include lines. The parser reads it as a whole and runs every statement as
// soon as it has been reduced; every code node made meanwhile keeps the
// chunk, for the positions of its errors. Held through shared pointers;
// never copied, since its location points at its own file name.
class Stmt : public std::enable_shared_from_this<Stmt> {
 public:
  // Both positions of the location start at the first line, column 1.
  Stmt(int32_t kind, std::string filename, std::string text, int firstLine);
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  int32_t kind() const noexcept { return kind_; }
  // "<stdin>" for typed text, else the model file's path.
  const std::string& filename() const noexcept { return filename_; }
  const std::string& text() const noexcept { return text_; }
  // What of the text a run accepted: all of it, unless cutAt was called
  // after a run failed; then the text before the statement that failed.
  std::string_view acceptedText() const noexcept {
    return std::string_view(text_).substr(0, accepted_);
  }
  // Takes the statement beginning at this line and column of the chunk and
  // what follows it out of the accepted text (all of it for a position
  // before the chunk's start).
  void cutAt(const SourcePosition& at) noexcept;
  // The line of the file on which the text begins.
  int firstLine() const noexcept { return firstLine_; }
  // The scanner's running location in this chunk.
  SourceLocation& location() noexcept { return location_; }
  const SourceLocation& location() const noexcept { return location_; }

  // A token the parser has read: its kind, where it stands and, for a
  // plain name used (not declared) where it stands, the name; for a
  // declared variable, its symbol (which the symbol table holds), and
  // whether it is the first token of a statement; and the kind of the token
  // read before it (0 for none).
  struct TokenMark {
    int kind = 0;
    SourceLocation at;
    std::string_view undeclaredName;
    const Symbol* variable = nullptr;
    bool first = false;
    int kindBefore = 0;
  };
  // Called by the parser after each token it reads, with the running
  // location at that token: the last token read becomes the previous one.
  // startsStatement: the token begins a statement; word: it can be a word
  // of a command line.
  void noteToken(int kind, std::string_view undeclaredName, const Symbol* variable, bool first,
                 bool startsStatement, bool word) {
    previousToken_ = lastToken_;
    lastToken_ = {kind, location_, undeclaredName, variable, first, previousToken_.kind};
    if (startsStatement) {
      statementStart_ = lastToken_;
      statementTokens_ = 0;
      leadingWords_ = 0;
    }
    if (leadingWords_ == statementTokens_ && word) ++leadingWords_;
    ++statementTokens_;
    if (!undeclaredName.empty()) undeclaredUses_[undeclaredName] = location_;
  }
  // Where the plain name that nothing declared was last read in this chunk
  // (the names are the parser state's interned ones); null when it was not.
  const SourceLocation* undeclaredUse(std::string_view name) const {
    const auto it = undeclaredUses_.find(name);
    return it == undeclaredUses_.end() ? nullptr : &it->second;
  }
  const TokenMark& lastToken() const noexcept { return lastToken_; }
  // The token read before the last one. When the parser needed the next
  // token to see that a statement had ended, this is the statement's own
  // last token; at a syntax error it is the token before the one at fault.
  const TokenMark& previousToken() const noexcept { return previousToken_; }
  // The first token of the statement being read (the one the last token
  // belongs to), the number of its tokens read so far and how many of them,
  // from its first on, are words.
  const TokenMark& statementStart() const noexcept { return statementStart_; }
  int statementTokens() const noexcept { return statementTokens_; }
  int leadingWords() const noexcept { return leadingWords_; }
  // The text of the chunk that a location on one line covers; empty when it
  // lies outside the text or spans lines.
  std::string_view textAt(const SourceLocation& at) const;

  // "FILE KIND    [TEXT]" and a line feed: the kind's name left-justified in
  // seven columns; kinds 10 and 11 show "Chunk", others outside the table
  // "Unknown".
  void print(std::ostream& out) const;

  // Parses and runs the chunk through the parser state's parse driver
  // (BaseParser::parseText), first printing "Parsing FILE" on standard output
  // when verbose is above 1. Returns the parser's result, 0 when the whole
  // chunk was accepted; errors pass through unchanged.
  int parse(BaseParser& parser);

  // Runs one statement's tree: resets the message limiter of the workspace
  // that owns the root, dumps the tree when dump is set, evaluates the root,
  // which must end void (SyntaxError "`break` outside a loop ..." for a
  // break that no loop took, the same for continue, StmtError "execute must
  // return void element" for anything else), then reports the suppressed messages. Returns 0, or 38 for an
  // empty root, which runs nothing. Errors pass through unchanged, and then
  // no summary is printed.
  static int execute(const CodeNodePtr& root, bool dump);

 private:
  int32_t kind_;
  std::string filename_;
  std::string text_;
  int firstLine_;
  std::size_t accepted_ = std::string::npos;
  SourceLocation location_;
  TokenMark lastToken_;
  TokenMark previousToken_;
  TokenMark statementStart_;
  int statementTokens_ = 0;
  int leadingWords_ = 0;
  std::unordered_map<std::string_view, SourceLocation> undeclaredUses_;
};

}  // namespace core
