/*
 * Maps scanner positions back onto a chunk's text and drives the chunk's parsing and running. Line
 * numbers in positions count from the file's start, so they are offset by firstLine to reach the
 * text. execute runs one statement tree and turns a stray break or continue into a syntax error.
 */
#include "Core/interp/Stmt.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <iomanip>

#include "Core/front/BaseParser.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ParserException.h"
#include "Core/values/Exception.h"
#include "qiro/verbose.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// Names for kinds 0 to 11; kind 10 shares "Chunk" with kind 11.
constexpr std::array<const char*, 12> kKindNames = {
    "Unknown", "Set",   "Param", "Var", "Min",   "Max",
    "Cons",    "Define", "Print", "SOS", "Chunk", "Chunk",
};

}  // namespace

Stmt::Stmt(int32_t kind, std::string filename, std::string text, int firstLine)
    : kind_(kind),
      filename_(std::move(filename)),
      text_(std::move(text)),
      firstLine_(firstLine),
      location_(&filename_, firstLine) {}

std::string_view Stmt::textAt(const SourceLocation& at) const {
  if (at.begin.line != at.end.line || at.end.column <= at.begin.column) return {};
  const std::string_view line =
      sourceLine(text_, static_cast<long long>(at.begin.line) - firstLine_);
  const auto from = static_cast<std::size_t>(at.begin.column - 1);
  // A begin past the line's end yields nothing; substr clips a span that runs past it.
  if (from >= line.size()) return {};
  return line.substr(from, static_cast<std::size_t>(at.end.column - at.begin.column));
}

void Stmt::cutAt(const SourcePosition& at) noexcept {
  std::size_t offset = 0;
  if (at.line < firstLine_ || at.column < 1) {
    accepted_ = 0;
    return;
  }
  // Steps over line breaks to where line at.line starts; running out of breaks leaves the offset
  // at the text's end.
  for (int line = firstLine_; line < at.line; ++line) {
    const std::size_t end = text_.find('\n', offset);
    if (end == std::string::npos) {
      offset = text_.size();
      break;
    }
    offset = end + 1;
  }
  // Clamped so a column past the end never points beyond the text; line firstLine, column 4 keeps
  // the first three characters.
  accepted_ = std::min(text_.size(), offset + static_cast<std::size_t>(at.column - 1));
}

void Stmt::print(std::ostream& out) const {
  const auto index = static_cast<uint32_t>(kind_);
  const char* name = index < kKindNames.size() ? kKindNames[index] : kKindNames[UnknownStmt];
  // std::left stays set on the stream, so the caller's flags are saved and restored.
  const auto flags = out.flags();
  out << filename_ << ' ' << std::left << std::setw(7) << name << " [" << text_ << "]\n";
  out.flags(flags);
}

int Stmt::parse(BaseParser& parser) {
  if (verbose > 1) {
    std::printf("Parsing %s\n", filename_.c_str());
    std::fflush(stdout);
  }
  // shared_from_this needs the chunk to be owned by a shared pointer already.
  return parser.parseText(shared_from_this());
}

int Stmt::execute(const CodeNodePtr& root, bool dump) {
  if (!root) return FatalError;
  // Without an owning workspace the tree still runs, but messages are neither counted nor
  // summarised.
  Workspace* workspace = root->owner() ? root->owner()->workspace() : nullptr;
  if (workspace) workspace->resetMessageCounts();
  if (dump) root->dump(0);
  const CodeNodePtr result = root->eval();
  // A break or continue that no loop took reaches the top.
  if (result && result->kind() == BreakKind)
    throw Exception(SyntaxError, "`break` outside a loop (it ends a forall or while loop)");
  if (result && result->kind() == ContinueKind)
    throw Exception(SyntaxError, "`continue` outside a loop (it goes on with the next round of a "
                                 "forall or while loop)");
  if (!result || result->kind() != VoidKind)
    throw Exception(StmtError, "execute must return void element");
  if (workspace) workspace->reportSuppressedMessages();
  return 0;
}

}  // namespace core
