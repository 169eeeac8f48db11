#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "Core/Forward.h"
#include "Core/algebra/SymbolTable.h"
#include "Core/data/BuiltinModules.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/ConnameManager.h"
#include "Core/interp/SourceLocation.h"
#include "Core/pyomo/PyomoGen.h"
#include "Core/values/Define.h"
#include "Core/values/LocalManager.h"
#include "Core/values/StringStore.h"

namespace core {

class Stmt;

// How statements are evaluated: the mode (1 vector, 0 scalar) and the
// bound-presolve level the constraint instructions read. Both start at 0.
class IRActionController {
 public:
  int mode() const noexcept { return mode_; }
  void setMode(int mode) noexcept { mode_ = mode; }
  int presolve() const noexcept { return presolve_; }
  void setPresolve(int level) noexcept { presolve_ = level; }

 private:
  int mode_ = 0;
  int presolve_ = 0;
};

// The parser and interpreter state of a workspace, made with the workspace
// and living as long as it: the named values (one scope), the local
// bindings, the defines, the constraint names, the evaluation mode, what the
// scanner remembers between tokens and chunks, the parser settings, and the
// addresses of the workspace and of its model store. It parses chunks and
// runs each statement as soon as the grammar has reduced it. Every code node
// keeps a plain pointer to the parser state that made it.
class BaseParser : public SymbolTable,
                   public LocalManager,
                   public DefineManager,
                   public IRActionController {
 public:
  // Sees the root of every statement before it runs (for tests).
  using StatementObserver = std::function<void(const CodeNodePtr& root)>;

  // names is the store of the names the parser reads; it must outlive
  // everything the parser makes (the workspace holds it first).
  BaseParser(ModelStore* store, Workspace* workspace,
             std::shared_ptr<NameStore> names = std::make_shared<NameStore>());
  ~BaseParser() override;
  BaseParser(const BaseParser&) = delete;
  BaseParser& operator=(const BaseParser&) = delete;

  ConnameManager& connames() noexcept { return connames_; }
  const ConnameManager& connames() const noexcept { return connames_; }
  ModelStore* store() const noexcept { return store_; }
  Workspace* workspace() const noexcept { return workspace_; }

  // Parse driver.
  // Makes the chunk current, then scans and parses its text with a fresh
  // scanner and parser, running each statement through onStatement as soon
  // as it is reduced; returns the parser's result, 0 when the whole chunk
  // was accepted. Errors pass through; what the statements before the error
  // did stays done, while the newline modes return to what they were before
  // the parse and the last declaration keyword is cleared. A parse nested in
  // a statement of another (an include) makes that chunk current again when
  // it ends.
  int parseText(std::shared_ptr<Stmt> chunk);
  // The statement hook: hands the root, with the position where the
  // statement begins, to the Pyomo generator when the setting "pygen" is
  // "on", shows it to the observer, then runs it (Stmt::execute, dumping the
  // tree when the debug level is not 0). After the run, failed or not, the
  // parser values of the statement are let go and its tree is released
  // without recursion (releaseCodeTree); the generator's entry joins the
  // script only when the run succeeded.
  void onStatement(CodeNodePtr root, const SourcePosition& begin = {});
  // The same for a statement of the current chunk whose errors are shown
  // at place (the chunk's location is place while it runs).
  void onStatement(CodeNodePtr root, const SourcePosition& begin, const SourceLocation& place);
  // Writes the Pyomo script when "pygen" is "on": to standard output when
  // the setting "output" is "cout", to standard error when it is "cerr" or
  // missing, else to the file it names (replaced); IOWriteError "failed to
  // open NAME" when the file cannot be opened.
  void writePyomoOutput();
  // Set by the term instructions on long chains of additions; onStatement
  // clears it before and after each statement.
  bool deepTreeFlag() const noexcept { return deepTree_ != 0; }
  void setDeepTreeFlag(bool on) noexcept { deepTree_ = on ? 1 : 0; }

  // Leaf factories: childless nodes owned by this parser state, made in the
  // current statement. The value leaves run i_nop and hold their value.
  CodeNodePtr makeNumberNode(double x);
  CodeNodePtr makeStringNode(std::string text);
  // The name must live in the string store.
  CodeNodePtr makeNameNode(std::string_view name);
  CodeNodePtr makeSizeNode(int size);
  CodeNodePtr makeVarClassNode(int varClass);
  CodeNodePtr makeConTypeNode(int conType);
  CodeNodePtr makeBitsNode(unsigned int bits);
  CodeNodePtr makeSymbolNode(SymbolPtr symbol);
  CodeNodePtr makeDefNode(std::shared_ptr<Define> define);
  // Kind 0 a finite bound 0.0, 1 the largest double, 2 its negative.
  CodeNodePtr makeBoundNode(int kind);
  // A node running i_cexpr_eval over the constant expression it carries.
  CodeNodePtr makeConstCallNode(std::shared_ptr<HIRNode> expression);
  // A node without handler carrying a parser value.
  CodeNodePtr makeHirNode(std::shared_ptr<HIRNode> value);

  // Parser values. The HIR values among them are also kept in hirValues()
  // until their statement has run or its parse has failed.
  std::shared_ptr<LiteralRow> makeLiteralRow();
  std::shared_ptr<TableList> makeTableList();
  std::shared_ptr<NameList> makeNameList();
  std::shared_ptr<ArgumentList> makeArgumentList();
  std::shared_ptr<StatementList> makeStatementList();
  std::shared_ptr<CExpression> makeConstExpr(CodeNodePtr expression);
  // An argument written without a name carries kPositionalArgument.
  std::shared_ptr<NameExpr> makePositionalArg(CodeNodePtr value);
  // The name must live in the string store or be a literal.
  std::shared_ptr<NameExpr> makeNamedArg(std::string_view name, CodeNodePtr value);
  std::shared_ptr<FunctionCall> makeFunctionCall(std::string_view name,
                                                 std::shared_ptr<ArgumentList> args);
  static std::shared_ptr<VarIdentifier> makeIdentifier();
  std::shared_ptr<VarProperties> makeProperties();
  const std::list<std::shared_ptr<HIRNode>>& hirValues() const noexcept { return hirValues_; }

  // Binds name to the node in the named values (assignNamedValue). A node it
  // replaces that nothing else holds is released without recursion, as the
  // parser state releases every named value when it is destroyed, so values
  // computed by deep trees can go on any stack.
  void bindNamedValue(std::string_view name, const CodeNodePtr& value);

  // The scanner's registration of the define named after "def" (kind 0).
  // Until the statement holding the declaration has run, the define is
  // pending: a parse or a statement that fails unregisters it again, so its
  // name can be declared anew.
  std::shared_ptr<Define> declareDefine(std::string_view name);

  // Name kinds, kept in the workspace's symbol registry; 0 for a name that
  // has none.
  void setNameKind(std::string_view name, int kind);
  int nameKind(std::string_view name) const;
  // True for an empty pointer and for a node running i_tuple_empty.
  static bool isEmptyTupleNode(const CodeNodePtr& node);
  // A function of the built-in modules, or null.
  BuiltinModuleFunction findBuiltin(std::string_view module, std::string_view name) const;

  // What the scanner keeps between tokens and chunks: the token kind of the
  // last declaration keyword (0 for none) and the newline modes, a stack on
  // which the grammar pushes 3 for a data section.
  int lastDeclKeyword() const noexcept { return lastDeclKeyword_; }
  void setLastDeclKeyword(int kind) noexcept { lastDeclKeyword_ = kind; }
  // Whether the scanner reads the head of a table (`param : K : p, q`),
  // from the first name after `param :` to the data section.
  bool inTableHead() const noexcept { return tableHead_; }
  void setTableHead(bool on) noexcept { tableHead_ = on; }
  void pushNewlineMode(uint16_t mode) { newlineModes_.push_back(mode); }
  // Removes the top mode; nothing when there is none.
  void popNewlineMode() noexcept;
  // Whether line breaks are tokens now: the top mode is 3 or 5.
  bool newlinesAreTokens() const noexcept;
  const std::deque<uint16_t>& newlineModes() const noexcept { return newlineModes_; }
  // The text as a view into the model's name store, which keeps each
  // distinct text once.
  std::string_view intern(std::string_view text) { return names_->intern(text); }
  const std::shared_ptr<NameStore>& names() const noexcept { return names_; }

  // Non-zero turns on the parser's traces and the tree dump of every
  // statement.
  int debugLevel() const noexcept { return debugLevel_; }
  void setDebugLevel(int level) noexcept { debugLevel_ = level; }
  // The parser settings; "pygen" and "output" are read. Empty at first.
  std::map<std::string, std::string>& settings() noexcept { return settings_; }
  PyomoGen& pyomoGen() noexcept { return pyomoGen_; }

  // Shows every statement's root to observer before it runs; with
  // captureOnly nothing runs and the trees stay whole. An empty observer
  // turns it off.
  void setStatementObserver(StatementObserver observer, bool captureOnly = false);

  // A solved variable that a statement being read names by itself (not
  // through a suffix such as ".val"), or that a function it calls reads: the
  // variable, the place of the name or of the call, and the function (empty
  // for a name written in the statement).
  struct SolvedName {
    std::string name;
    SourceLocation at;
    std::string through;
  };
  // The solved names of the statements being read: statements that build
  // the model refuse them (refuseSolvedNames, GrammarActions). Emptied once
  // a top-level statement has been read and when a parse ends.
  std::vector<SolvedName>& solvedNames() noexcept { return solvedNames_; }

  // The message of a statement building the model that names the solved
  // variable name (or calls the function through, which reads it): it holds
  // a solution and reads as its value, and what changes the model from where
  // the text runs.
  std::string solvedVariableUse(std::string_view name, std::string_view through = {}) const;

  // Marks, for its scope, that a statement building the model (constraints,
  // an objective, special ordered sets) runs: a solved variable it reaches
  // by itself is refused (solvedVariableUse).
  class BuildingModel {
   public:
    explicit BuildingModel(BaseParser& parser) : parser_(parser) { ++parser_.buildingModel_; }
    ~BuildingModel() { --parser_.buildingModel_; }
    BuildingModel(const BuildingModel&) = delete;
    BuildingModel& operator=(const BuildingModel&) = delete;

   private:
    BaseParser& parser_;
  };
  bool buildingModel() const noexcept { return buildingModel_ > 0; }

  // The number of top-level statements that have begun to run.
  uint64_t statementsRun() const noexcept { return statementsRun_; }
  // The number of those that ran to their end without an error.
  uint64_t statementsDone() const noexcept { return statementsDone_; }
  // Where the top-level statement running now (or run last) begins.
  const SourcePosition& statementBegin() const noexcept { return statementBegin_; }

  // The statement chunk being parsed; every node made meanwhile keeps it. It
  // stays set after the parse until the next one.
  std::shared_ptr<Stmt> currentStatement;

 private:
  // Builds the scanner over the input and the parser over the scanner and
  // this parser state, gives the parser the debug level and runs it. length:
  // the input's length when known (see Scanner).
  int runGrammar(std::istream& input, std::size_t length = 0);
  template <class T, class... Args>
  std::shared_ptr<T> keep(Args&&... args);
  // Runs the statement; a declaration of sets or parameters that fails
  // leaves its names as they were.
  void executeStatement(const CodeNodePtr& root);
  // Runs the statement; an operand of a kind, a position or a size its
  // handlers cannot use raises TypeError, IndexError or MemoryError at it.
  void runStatement(const CodeNodePtr& root);
  void endStatement(CodeNodePtr root);
  void dropPendingDefines();
  bool pygenOn() const;

  ConnameManager connames_;
  ModelStore* store_;
  Workspace* workspace_;
  int lastDeclKeyword_ = 0;
  bool tableHead_ = false;
  int debugLevel_ = 0;
  PyomoGen pyomoGen_;
  std::list<std::shared_ptr<HIRNode>> hirValues_;
  ModuleRegistry modules_;
  std::deque<uint16_t> newlineModes_;
  std::shared_ptr<NameStore> names_;
  uint8_t deepTree_ = 0;
  std::map<std::string, std::string> settings_;
  StatementObserver observer_;
  bool captureOnly_ = false;
  std::vector<SolvedName> solvedNames_;
  uint64_t statementsRun_ = 0;
  uint64_t statementsDone_ = 0;
  SourcePosition statementBegin_;
  int buildingModel_ = 0;
  int parseDepth_ = 0;
  std::vector<std::shared_ptr<Define>> pendingDefines_;
};

// Releases a statement's tree level by level instead of recursively, so
// trees of any depth can go: the root's children are detached, and below the
// root a node (with the code nodes its parser value holds) is taken apart
// only while the tree held its only reference. Shared subtrees (define
// bodies, named values) stay whole with their other holders.
void releaseCodeTree(CodeNodePtr root);


}  // namespace core
