/*
 * Parses statement chunks and runs each statement as soon as the grammar reduces it, keeping the
 * parser's state consistent when a parse or a statement fails. parseText wraps the chunk's text in
 * an in-place stream buffer and runs the grammar; on an exception or a non-zero result it restores
 * the newline modes, clears the scanner flags and unregisters pending defines. onStatement hands
 * the root to the Pyomo generator and the observer, runs it through executeStatement and
 * runStatement, then endStatement lets go of the parser values and frees the tree. The factories
 * make i_nop leaves holding one value, and parser values stay in hirValues_ until their statement
 * ends. releaseCodeTree frees trees with an explicit stack rather than by recursion.
 */
#include "Core/front/BaseParser.h"

#include <fcntl.h>

#include <cfloat>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <utility>
#include <variant>
#include <vector>

#include "Core/data/DataFrameInstr.h"
#include "Core/data/ParamDecl.h"
#include "Core/data/SetDecl.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ConstCallInstr.h"
#include "Core/interp/ParserException.h"
#include "Core/interp/Stmt.h"
#include "Core/interp/TupleInstr.h"
#include "Core/model/Bound.h"
#include "Core/values/Exception.h"
#include "Core/values/StringStore.h"
#include "Core/values/SymbolRegistry.h"
#include "workspace/FileChecks.h"
#include "workspace/Workspace.h"
#include "workspace/Utilities.h"

namespace core {

namespace {

// Moves a node's children, and the code nodes of a parser value only it
// holds, into out.
void detachParts(CodeNode& node, std::vector<CodeNodePtr>& out) {
  // Empty child slots are skipped; moving each child out leaves this node owning nothing, so
  // dropping it cannot recurse.
  for (CodeNodePtr& child : node.children)
    if (child) out.push_back(std::move(child));
  node.children.clear();
  // The parser value's code nodes are taken only when this node holds its last reference;
  // endStatement clears hirValues_ first so that count can reach 1.
  if (node.hir && node.hir.use_count() == 1) node.hir->takeCodeNodes(out);
}

// A stream buffer reading a text in place, without a copy of it.
class TextBuffer : public std::streambuf {
 public:
  explicit TextBuffer(const std::string& text) {
    // setg needs non-const pointers; the stream only reads the get area, and the chunk's text must
    // outlive the istream built on this buffer.
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
};

}  // namespace

BaseParser::BaseParser(ModelStore* store, Workspace* workspace,
                       std::shared_ptr<NameStore> names)
    : store_(store), workspace_(workspace), pyomoGen_(this), names_(std::move(names)) {}

BaseParser::~BaseParser() {
  // Bodies and named values are released without recursion only where the parser held the last
  // reference; shared ones stay with their other holders.
  for (CodeNodePtr& body : takeBodies())
    if (body.use_count() == 1) releaseCodeTree(std::move(body));
  for (CodeNodePtr& value : takeNamedValues())
    if (value.use_count() == 1) releaseCodeTree(std::move(value));
}

int BaseParser::parseText(std::shared_ptr<Stmt> chunk) {
  if (!chunk) throw Exception(LogicError, "no chunk to parse");
  // An include parses its file from inside a statement of this chunk.
  const std::shared_ptr<Stmt> outer = parseDepth_ > 0 ? currentStatement : nullptr;
  // The modes are copied before the parse so that a failed parse can put back exactly this stack.
  const std::deque<uint16_t> modes = newlineModes_;
  currentStatement = chunk;
  // The scanner reads the chunk's text where it lies.
  const std::string& text = chunk->text();
  TextBuffer buffer(text);
  std::istream input(&buffer);
  // Runs on every exit path: the hirValues_ and solvedNames_ of the parse always go, and the
  // scanner state is restored only on failure.
  const auto finish = [&](bool failed) {
    --parseDepth_;
    hirValues_.clear();
    solvedNames_.clear();
    if (failed) {
      newlineModes_ = modes;
      lastDeclKeyword_ = 0;
      tableHead_ = false;
      deepTree_ = 0;
    }
    if (outer) currentStatement = outer;
  };
  ++parseDepth_;
  int result = 0;
  try {
    result = runGrammar(input, text.size());
  } catch (...) {
    finish(true);
    dropPendingDefines();
    throw;
  }
  // A non-zero grammar result is handled as a failure too, though nothing is thrown.
  finish(result != 0);
  if (result != 0) dropPendingDefines();
  return result;
}

void BaseParser::onStatement(CodeNodePtr root, const SourcePosition& begin,
                             const SourceLocation& place) {
  // Without a current chunk there is no location to swap, so the statement runs under the
  // scanner's location.
  if (!currentStatement) return onStatement(std::move(root), begin);
  // Errors of the run take their place from the chunk's location; the
  // scanner's goes back when the run ends.
  Stmt& chunk = *currentStatement;
  const SourceLocation running = chunk.location();
  // The chunk's location is swapped for the run and put back on both the normal and the throwing
  // path.
  chunk.location() = place;
  try {
    onStatement(std::move(root), begin);
  } catch (...) {
    chunk.location() = running;
    throw;
  }
  chunk.location() = running;
}

void BaseParser::onStatement(CodeNodePtr root, const SourcePosition& begin) {
  // The script takes a statement's text only once the statement has run.
  std::optional<PyomoGen::Entry> pyomo;
  // The tree is translated before the run because endStatement releases it afterwards; the entry
  // waits and is committed only after success.
  if (pygenOn()) pyomo = pyomoGen_.translate(root, begin);
  if (observer_) observer_(root);
  // Capture-only mode keeps the tree whole for the observer; pending defines are dropped from the
  // list, so they stay registered instead of being unregistered later.
  if (captureOnly_) {
    hirValues_.clear();
    pendingDefines_.clear();
    return;
  }
  // The deep-tree flag of an earlier statement must not carry over into this one.
  deepTree_ = 0;
  // statementsRun_ counts before the run and statementsDone_ only after success, so a failing
  // statement raises the first alone: after 5 runs with 2 failures, run is 5 and done is 3.
  ++statementsRun_;
  statementBegin_ = begin;
  try {
    executeStatement(root);
  } catch (...) {
    endStatement(std::move(root));
    dropPendingDefines();
    throw;
  }
  ++statementsDone_;
  endStatement(std::move(root));
  // After a successful run the pending defines become permanent; only failures unregister them.
  pendingDefines_.clear();
  if (pyomo) pyomoGen_.commit(std::move(*pyomo));
}

std::shared_ptr<Define> BaseParser::declareDefine(std::string_view name) {
  std::shared_ptr<Define> define = add(name, 0);
  pendingDefines_.push_back(define);
  return define;
}

void BaseParser::dropPendingDefines() {
  // The list is moved out first, so pendingDefines_ is already empty while each define is removed.
  std::vector<std::shared_ptr<Define>> pending = std::move(pendingDefines_);
  pendingDefines_.clear();
  for (const std::shared_ptr<Define>& define : pending) {
    CodeNodePtr body = remove(define);
    // The removed body is freed iteratively only if nothing else still references it.
    if (body.use_count() == 1) releaseCodeTree(std::move(body));
  }
}

namespace {

// Declarations of sets and parameters, which make nothing when they fail:
// their data (a read, a CSV file, a computed value) can fail after the
// symbol is made.
bool declaresData(const CodeNode& root) {
  // Handlers are compared as function pointers, so only these nine declaration handlers get the
  // guard.
  const CodeNode::Handler h = root.handler();
  return h == i_newsym_para1 || h == i_newsym_para2 || h == i_newsym_set1 ||
         h == i_newsym_set2 || h == i_newsym_set_partition || h == i_newsym_parm_bylist ||
         h == i_newsym_parm_group || h == i_newsym_parm_table || h == i_newsym_parm_df;
}

}  // namespace

void BaseParser::executeStatement(const CodeNodePtr& root) {
  std::optional<DeclarationGuard> declaration;
  // commit is reached only when runStatement returns; when it throws, the guard is destroyed
  // uncommitted and the declared names stay as they were.
  if (declaresData(*root)) declaration.emplace(workspace_->symbols());
  runStatement(root);
  if (declaration) declaration->commit();
}

void BaseParser::runStatement(const CodeNodePtr& root) {
  // The handlers read operands with the checked accessors of the standard
  // library; what still escapes them is an operand the statement cannot
  // use, and ends as the statement's own error.
  try {
    // The second argument asks Stmt::execute for a tree dump whenever the debug level is non-zero.
    Stmt::execute(root, debugLevel_ != 0);
  } catch (const ParserException&) {
    // A ParserException already carries its position and passes through untouched.
    throw;
  } catch (const Exception& e) {
    // Raised without a node: at the statement.
    root->fail(e.code(), e.message());
  } catch (const std::bad_variant_access&) {
    root->fail(TypeError, "an operand of this statement has an unsupported type");
  } catch (const std::out_of_range&) {
    root->fail(IndexError, "an index or a position of this statement is out of range");
  } catch (const std::length_error&) {
    root->fail(MemoryError, "a value of this statement is too large");
  } catch (const std::bad_alloc&) {
    root->fail(MemoryError, "out of memory");
  }
}

void BaseParser::endStatement(CodeNodePtr root) {
  // Clearing the parser values first drops their extra references, so releaseCodeTree can take
  // their code nodes apart.
  hirValues_.clear();
  releaseCodeTree(std::move(root));
  deepTree_ = 0;
}

bool BaseParser::pygenOn() const {
  // Only the exact value "on" enables generation; a missing key or any other text leaves it off.
  auto it = settings_.find("pygen");
  return it != settings_.end() && it->second == "on";
}

void BaseParser::writePyomoOutput() {
  if (!pygenOn()) return;
  auto it = settings_.find("output");
  // A missing "output" setting means standard error, the same as "cerr".
  if (it == settings_.end() || it->second == "cerr") {
    pyomoGen_.output(std::cerr);
  } else if (it->second == "cout") {
    pyomoGen_.output(std::cout);
  } else {
    // The model's own files are never its output.
    static const std::vector<std::pair<FileIdentity, std::string>> none;
    // O_TRUNC replaces an existing file; the workspace's list of files it read is handed to
    // openForWriting, and an empty list is used when there is no workspace.
    const int fd = openForWriting(it->second, O_TRUNC, workspace_ ? workspace_->readFiles() : none);
    if (fd < 0) throw Exception(IOWriteError, "failed to open " + it->second);
    FileOutStream file(fd, it->second);
    pyomoGen_.output(file);
  }
}

CodeNodePtr BaseParser::makeNumberNode(double x) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  node->setNumber(x);
  return node;
}

CodeNodePtr BaseParser::makeStringNode(std::string text) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  node->setString(std::move(text));
  return node;
}

CodeNodePtr BaseParser::makeNameNode(std::string_view name) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  node->setName(name);
  return node;
}

CodeNodePtr BaseParser::makeSizeNode(int size) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  node->value.emplace<SizeKind>(size);
  return node;
}

CodeNodePtr BaseParser::makeVarClassNode(int varClass) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  node->value.emplace<VarClassKind>(varClass);
  return node;
}

CodeNodePtr BaseParser::makeConTypeNode(int conType) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  node->value.emplace<ConTypeKind>(conType);
  return node;
}

CodeNodePtr BaseParser::makeBitsNode(unsigned int bits) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  node->value.emplace<BitsKind>(bits);
  return node;
}

CodeNodePtr BaseParser::makeSymbolNode(SymbolPtr symbol) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  node->value.emplace<SymbolKind>(std::move(symbol));
  return node;
}

CodeNodePtr BaseParser::makeDefNode(std::shared_ptr<Define> define) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  node->value.emplace<DefKind>(std::move(define));
  return node;
}

CodeNodePtr BaseParser::makeBoundNode(int kind) {
  CodeNodePtr node = CodeNode::make(this, i_nop);
  // Bound::PlusInf maps to DBL_MAX, Bound::MinusInf to -DBL_MAX, and any other kind to the finite
  // value 0.0.
  const double value = kind == Bound::PlusInf ? DBL_MAX : kind == Bound::MinusInf ? -DBL_MAX : 0.0;
  node->setBound(Bound{kind, value});
  return node;
}

CodeNodePtr BaseParser::makeConstCallNode(std::shared_ptr<HIRNode> expression) {
  CodeNodePtr node = CodeNode::make(this, i_cexpr_eval);
  node->hir = std::move(expression);
  return node;
}

CodeNodePtr BaseParser::makeHirNode(std::shared_ptr<HIRNode> value) {
  // A null handler: the node only carries the parser value for the grammar actions that read it.
  CodeNodePtr node = CodeNode::make(this, nullptr);
  node->hir = std::move(value);
  return node;
}

template <class T, class... Args>
std::shared_ptr<T> BaseParser::keep(Args&&... args) {
  auto value = std::make_shared<T>(std::forward<Args>(args)...);
  // Kept in hirValues_, so the value lives at least until endStatement or the end of its parse
  // clears the list.
  hirValues_.push_back(value);
  return value;
}

std::shared_ptr<LiteralRow> BaseParser::makeLiteralRow() { return keep<LiteralRow>(); }

std::shared_ptr<TableList> BaseParser::makeTableList() { return keep<TableList>(); }

std::shared_ptr<NameList> BaseParser::makeNameList() { return keep<NameList>(); }

std::shared_ptr<ArgumentList> BaseParser::makeArgumentList() { return keep<ArgumentList>(); }

std::shared_ptr<StatementList> BaseParser::makeStatementList() { return keep<StatementList>(); }

std::shared_ptr<CExpression> BaseParser::makeConstExpr(CodeNodePtr expression) {
  return keep<CExpression>(std::move(expression));
}

std::shared_ptr<NameExpr> BaseParser::makePositionalArg(CodeNodePtr value) {
  return keep<NameExpr>(kPositionalArgument, std::move(value));
}

std::shared_ptr<NameExpr> BaseParser::makeNamedArg(std::string_view name, CodeNodePtr value) {
  return keep<NameExpr>(name, std::move(value));
}

std::shared_ptr<FunctionCall> BaseParser::makeFunctionCall(std::string_view name,
                                                           std::shared_ptr<ArgumentList> args) {
  return keep<FunctionCall>(name, std::move(args));
}

std::shared_ptr<VarIdentifier> BaseParser::makeIdentifier() {
  // Unlike the values above, identifiers and properties are not kept in hirValues_; the returned
  // pointer is their only holder.
  return std::make_shared<VarIdentifier>();
}

std::shared_ptr<VarProperties> BaseParser::makeProperties() {
  return std::make_shared<VarProperties>(this);
}

void BaseParser::bindNamedValue(std::string_view name, const CodeNodePtr& value) {
  // The old binding is read before assignment; it is freed only if it is a different node and this
  // local is its last holder, so rebinding a name to the same node frees nothing.
  CodeNodePtr replaced = findNamedValue(name).value;
  assignNamedValue(name, value);
  if (replaced && replaced != value && replaced.use_count() == 1)
    releaseCodeTree(std::move(replaced));
}

void BaseParser::setNameKind(std::string_view name, int kind) {
  workspace_->symbols().setNameKind(name, kind);
}

int BaseParser::nameKind(std::string_view name) const {
  return workspace_->symbols().nameKind(name);
}

bool BaseParser::isEmptyTupleNode(const CodeNodePtr& node) {
  return !node || node->handler() == i_tuple_empty;
}

BuiltinModuleFunction BaseParser::findBuiltin(std::string_view module,
                                              std::string_view name) const {
  return modules_.findFunction(module, name);
}

void BaseParser::popNewlineMode() noexcept {
  if (!newlineModes_.empty()) newlineModes_.pop_back();
}

bool BaseParser::newlinesAreTokens() const noexcept {
  // The newline modes 3 and 5 make line breaks tokens; an empty stack means they are not.
  return !newlineModes_.empty() && (newlineModes_.back() == 3 || newlineModes_.back() == 5);
}

void BaseParser::setStatementObserver(StatementObserver observer, bool captureOnly) {
  observer_ = std::move(observer);
  // captureOnly takes effect only together with a non-empty observer.
  captureOnly_ = observer_ && captureOnly;
}

void releaseCodeTree(CodeNodePtr root) {
  if (!root) return;
  std::vector<CodeNodePtr> pending;
  // The root's children are detached whatever its reference count, because the caller hands over
  // the root itself.
  detachParts(*root, pending);
  root.reset();
  while (!pending.empty()) {
    // After the pop this local holds one reference; a define body still held by its define counts
    // 2 and stays whole.
    CodeNodePtr node = std::move(pending.back());
    pending.pop_back();
    // Dropping a node whose parts are gone frees one level only.
    if (node.use_count() == 1) detachParts(*node, pending);
  }
}

std::string BaseParser::solvedVariableUse(std::string_view name, std::string_view through) const {
  const std::string text(name);
  // What changes the model where the text runs: the shell's command, or a
  // new model object of the program that runs it.
  const char* change = workspace_ && workspace_->callerReports()
                           ? "load the model into a new model object to change it, or fix "
                             "variables through their handles and solve again"
                           : "`reset model;` and load the model again to change the model";
  // With name "x" and through "f" the message begins "function `f` reads variable `x`, which holds
  // a solution"; with through empty it begins "variable `x` holds".
  const std::string subject = through.empty()
                                  ? "variable `" + text + "` holds"
                                  : "function `" + std::string(through) + "` reads variable `" +
                                        text + "`, which holds";
  return subject +
         " a solution: a constraint or objective stated after solve cannot use it "
         "(write `" +
         text + ".val` for its value; " + change + ")";
}

}  // namespace core
