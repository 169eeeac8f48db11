#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Core/Forward.h"
#include "Core/model/Bound.h"

namespace core {

struct GridHint;
class IdxSet;
class RDef;
class RPar;
class NDExpr;
class Stmt;
class HIRNode;

// A bound per cell of a numeric matrix, with the matrix's index-order flag.
struct NdBound {
  std::vector<Bound> bounds;
  uint8_t order = 0;
};

// The empty tags of the value kinds that carry nothing.
struct VoidValue {};
struct TypeValue {};
struct MathFunValue {};
struct BreakValue {};
struct ContinueValue {};
struct ReturnValue {};

// The value of a code node; the alternative index is the value kind.
using CodeValue = std::variant<std::monostate,                 // 0 uninitialized
                               double,                         // 1 number
                               std::string,                    // 2 string
                               std::string_view,               // 3 name (string store)
                               TuplePtr,                       // 4 tuple
                               SetPtr,                         // 5 set
                               std::shared_ptr<IdxSet>,        // 6 idxset
                               TermPtr,                        // 7 term
                               EntryPtr,                       // 8 entry
                               bool,                           // 9 bool
                               int,                            // 10 size
                               ListPtr,                        // 11 list
                               int,                            // 12 varclass
                               int,                            // 13 contype
                               std::shared_ptr<RDef>,          // 14 rdef
                               std::shared_ptr<RPar>,          // 15 rpar
                               uint32_t,                       // 16 bits
                               SymbolPtr,                      // 17 symbol
                               std::shared_ptr<Define>,        // 18 def
                               Bound,                          // 19 bound
                               TermMatrixPtr,                  // 20 nmterm
                               NumericMatrixPtr,               // 21 ndnumber
                               NdBound,                        // 22 ndbound
                               std::shared_ptr<NDExpr>,        // 23 ndexpr
                               VoidValue,                      // 24 void
                               TypeValue,                      // 25 type
                               MathFunValue,                   // 26 mathfun
                               BreakValue,                     // 27 break
                               ContinueValue,                  // 28 continue
                               ReturnValue>;                   // 29 return

// The value kinds, the alternative indexes of CodeValue.
enum CodeType : int32_t {
  UninitializedKind = 0,
  NumberKind = 1,
  StringKind = 2,
  NameKind = 3,
  TupleKind = 4,
  SetKind = 5,
  IdxSetKind = 6,
  TermKind = 7,
  EntryKind = 8,
  BoolKind = 9,
  SizeKind = 10,
  ListKind = 11,
  VarClassKind = 12,
  ConTypeKind = 13,
  RDefKind = 14,
  RParKind = 15,
  BitsKind = 16,
  SymbolKind = 17,
  DefKind = 18,
  BoundKind = 19,
  TermMatrixKind = 20,
  NumericMatrixKind = 21,
  NdBoundKind = 22,
  NDExprKind = 23,
  VoidKind = 24,
  TypeKind = 25,
  MathFunKind = 26,
  BreakKind = 27,
  ContinueKind = 28,
  ReturnKind = 29,
};

// A node of an executable code tree: the instruction it runs (its handler),
// its current value, and its operands in grammar order. Always owned through
// shared pointers and made by make(). Evaluating a node calls its handler,
// which evaluates the children it needs, stores its result in the node's
// value and returns the node (a dereferencing handler may return a node that
// lives elsewhere). Nothing is cached but the numbers of arithmetic on named
// values (keptGeneration): every other evaluation overwrites the value.
class CodeNode : public std::enable_shared_from_this<CodeNode> {
  struct Key {
    explicit Key() = default;
  };

 public:
  using Handler = CodeNodePtr (*)(CodeNodePtr);

  // Nested evaluations beyond this many raise RecursionError.
  static constexpr int kMaxEvalDepth = 5000;

  // Only make() constructs nodes.
  explicit CodeNode(Key);
  ~CodeNode();
  CodeNode(const CodeNode&) = delete;
  CodeNode& operator=(const CodeNode&) = delete;

  // A node with the handler, owned by the parser state (which may be null),
  // capacity for reserve children and the given children in order (an empty
  // pointer is kept as it is). It takes the parser state's current statement.
  static CodeNodePtr make(BaseParser* owner, Handler handler, std::size_t reserve = 0,
                          std::vector<CodeNodePtr> children = {});

  Handler handler() const noexcept { return handler_; }
  BaseParser* owner() const noexcept { return owner_; }

  // Evaluation. A node without handler is a constant and returns itself;
  // otherwise the handler runs and its result is returned. Evaluations
  // nested deeper than kMaxEvalDepth on one thread raise RecursionError; a
  // pending interrupt (requestInterrupt) raises InterruptedError.
  CodeNodePtr eval();
  // eval() of child i; std::out_of_range when there is no child i, LogicError
  // when child i is an empty pointer.
  CodeNodePtr evalChild(int32_t i);
  // evalChild(i) for reading its value: a child that is its own result (a
  // leaf holding its value, a loop index bound to a number) is read in
  // place without a share of it; any other is evaluated and kept in hold.
  // The result is valid while hold and this node's children stay.
  const CodeNode& evalChildOperand(int32_t i, CodeNodePtr& hold);

  // Child i evaluated and read as one kind: a reference into the value of
  // the node the evaluation returned, valid while that node lives. Another
  // kind throws std::bad_variant_access.
  double& evalChildNumber(int32_t i) { return std::get<NumberKind>(evalChild(i)->value); }
  std::string& evalChildString(int32_t i) { return std::get<StringKind>(evalChild(i)->value); }
  std::string_view& evalChildName(int32_t i) { return std::get<NameKind>(evalChild(i)->value); }
  TuplePtr& evalChildTuple(int32_t i) { return std::get<TupleKind>(evalChild(i)->value); }
  SetPtr& evalChildSet(int32_t i) { return std::get<SetKind>(evalChild(i)->value); }
  std::shared_ptr<IdxSet>& evalChildIdxSet(int32_t i) {
    return std::get<IdxSetKind>(evalChild(i)->value);
  }
  TermPtr& evalChildTerm(int32_t i) { return std::get<TermKind>(evalChild(i)->value); }
  EntryPtr& evalChildEntry(int32_t i) { return std::get<EntryKind>(evalChild(i)->value); }
  bool evalChildBool(int32_t i) { return std::get<BoolKind>(evalChild(i)->value); }
  int evalChildSize(int32_t i) { return std::get<SizeKind>(evalChild(i)->value); }
  ListPtr& evalChildList(int32_t i) { return std::get<ListKind>(evalChild(i)->value); }
  int evalChildVarClass(int32_t i) { return std::get<VarClassKind>(evalChild(i)->value); }
  int evalChildConType(int32_t i) { return std::get<ConTypeKind>(evalChild(i)->value); }
  std::shared_ptr<RDef> evalChildRDef(int32_t i) { return std::get<RDefKind>(evalChild(i)->value); }
  std::shared_ptr<RPar> evalChildRPar(int32_t i) { return std::get<RParKind>(evalChild(i)->value); }
  uint32_t evalChildBits(int32_t i) { return std::get<BitsKind>(evalChild(i)->value); }
  SymbolPtr& evalChildSymbol(int32_t i) { return std::get<SymbolKind>(evalChild(i)->value); }
  std::shared_ptr<Define>& evalChildDefine(int32_t i) {
    return std::get<DefKind>(evalChild(i)->value);
  }
  Bound& evalChildBound(int32_t i) { return std::get<BoundKind>(evalChild(i)->value); }
  // The parser value attached to the node the evaluation returned, of any kind.
  std::shared_ptr<HIRNode> evalChildHIR(int32_t i) { return evalChild(i)->hir; }

  // The value kind: the alternative held, -1 when the value is valueless.
  int32_t kind() const noexcept {
    return value.valueless_by_exception() ? -1 : static_cast<int32_t>(value.index());
  }
  // The name of the node's own kind when own is set, else of kind;
  // "unreachable" outside 0..29.
  std::string kindName(bool own, int32_t kind) const;
  static const char* kindText(int32_t kind) noexcept;

  // Setters; each replaces the value.
  void setNumber(double x) {
    // Most nodes that give a number gave one last time too.
    if (double* held = std::get_if<NumberKind>(&value)) {
      *held = x;
    } else {
      value.emplace<NumberKind>(x);
    }
  }
  void setString(std::string text) { value.emplace<StringKind>(std::move(text)); }
  void setName(std::string_view name) { value.emplace<NameKind>(name); }
  void setBool(bool b) { value.emplace<BoolKind>(b); }
  void setSet(SetPtr set) { value.emplace<SetKind>(std::move(set)); }
  void setIdxSet(std::shared_ptr<IdxSet> idxSet) { value.emplace<IdxSetKind>(std::move(idxSet)); }
  void setTerm(TermPtr term) { value.emplace<TermKind>(std::move(term)); }
  void setList(ListPtr list) { value.emplace<ListKind>(std::move(list)); }
  void setRDef(std::shared_ptr<RDef> def) { value.emplace<RDefKind>(std::move(def)); }
  void setRPar(std::shared_ptr<RPar> par) { value.emplace<RParKind>(std::move(par)); }
  void setBound(Bound bound) { value.emplace<BoundKind>(bound); }
  void setTermMatrix(TermMatrixPtr m) { value.emplace<TermMatrixKind>(std::move(m)); }
  void setNumericMatrix(NumericMatrixPtr m) { value.emplace<NumericMatrixKind>(std::move(m)); }
  void setNdBound(NdBound bounds) { value.emplace<NdBoundKind>(std::move(bounds)); }
  void setNDExpr(NDExprPtr expr) { value.emplace<NDExprKind>(std::move(expr)); }
  void setVoid() { value.emplace<VoidKind>(); }

  // Readers of the node's own value as one kind; another kind throws
  // std::bad_variant_access.
  double& getNumber() { return std::get<NumberKind>(value); }
  std::string& getString() { return std::get<StringKind>(value); }
  std::string_view& getName() { return std::get<NameKind>(value); }
  TermPtr& getTerm() { return std::get<TermKind>(value); }
  ListPtr& getList() { return std::get<ListKind>(value); }
  int& getVarClass() { return std::get<VarClassKind>(value); }
  int& getConType() { return std::get<ConTypeKind>(value); }
  SymbolPtr& getSymbol() { return std::get<SymbolKind>(value); }
  Bound& getBound() { return std::get<BoundKind>(value); }
  TermMatrixPtr& getTermMatrix() { return std::get<TermMatrixKind>(value); }
  NumericMatrixPtr& getNumericMatrix() { return std::get<NumericMatrixKind>(value); }
  NDExprPtr& getNDExpr() { return std::get<NDExprKind>(value); }

  // Copies the value of source into this node: a tuple as a new tuple sharing
  // the elements, a term and a term matrix as deep copies, a bound vector by
  // value; the other shared objects (sets, entries, lists, matrices, tensor
  // expressions...) are shared. An uninitialized, symbol, def or void source
  // leaves this node as it is. A source of kind type, mathfun, break,
  // continue or return, or a valueless one, raises TypeError.
  void copyValueFrom(const CodeNodePtr& source);

  std::shared_ptr<HIRNode> hirNode() const { return hir; }
  // Replaces child i; std::out_of_range when there is no child i.
  void setChild(int32_t i, CodeNodePtr node);
  void setVariableRef(bool on) noexcept { variableRef = on ? 1 : 0; }
  bool isVariableRef() const noexcept { return variableRef != 0; }

  // Throws ParserException of this kind and message at the node's statement
  // (its file, text and running location).
  [[noreturn, gnu::cold]] void fail(int32_t code, std::string message) const;
  // Prints the positioned text of the node's statement with UnknownError and
  // the message (an empty one reads "UnknownError") on standard error, then,
  // above verbosity 2, the parser state's local bindings. Throws nothing.
  void report(const std::string& message) const;
  // Prints the subtree on standard output, this node's line indented by depth
  // (two blanks a level): the instruction name and the child count, and
  // before each present child's line the count of its owners in brackets.
  void dump(int depth) const;

  CodeValue value;
  std::vector<CodeNodePtr> children;
  std::shared_ptr<Stmt> statement;
  std::shared_ptr<HIRNode> hir;
  // Set by the grammar: the name kind an assignment gives its name.
  int32_t assignedKind = 0;
  // Marks of matrix literals: a further row joined after ";", the first row.
  uint8_t rowJoin = 0;
  uint8_t rowMark = 0;
  // Set on the node of a bracketed matrix literal.
  uint8_t matrixLiteral = 0;
  // Set on variable atoms and on values bound by assignments; term handlers
  // copy such a term before they change it.
  uint8_t variableRef = 0;
  // What a read of a name found when it last looked the name up, with the
  // generation of the bindings then (0 before the first lookup); while the
  // generation is the same, the name denotes the same. A read of a named
  // value keeps the node bound to the name (boundTarget, against the named
  // values' generation), a read of a loop index or define parameter the
  // position of its binding (boundPosition, against the local bindings'
  // layout).
  CodeNode* boundTarget = nullptr;
  uint64_t boundGeneration = 0;
  uint32_t boundPosition = 0;
  // Set by the grammar on the access of a named value by its bare name
  // (i_tensor_access "[]" over the read, with an empty subscript).
  uint8_t bareName = 0;
  // Set by the grammar on the assignment a declaration makes (param p := 3;),
  // not on a `let` or `=`.
  uint8_t declaresName = 0;
  // Set on an arithmetic node whose operands are numbers written in the
  // text, bare names of named numbers and such nodes, none a loop index, as
  // 1 / dt + 2 * c: the generation of the named values when its number, its
  // value, was worked out (0 when it keeps none; a value no generation has
  // when its operands read a loop index). A named value's node
  // changes only when it is evaluated for an assignment, which changes the
  // generation: while that is the same, so are the node's operands and its
  // number, and evaluating the node gives it as it is.
  uint64_t keptGeneration = 0;
  // What a reference to the entries of a symbol, as x[i + 1, j], remembers
  // of its last lookup in their grid; made on first use.
  std::unique_ptr<GridHint> gridHint;

 private:
  [[noreturn, gnu::cold]] void missingChild(int32_t i) const;
  // The handler run on self, a pointer to this node: eval() without making
  // that pointer anew from the node's weak self-reference.
  static CodeNodePtr run(CodeNodePtr self);
  // Whether evaluating the node would give the node itself as it is (its
  // value then set): what run and evalChildOperand take without the
  // handler call.
  static bool isOwnResult(CodeNode& node);

  Handler handler_ = nullptr;
  BaseParser* owner_ = nullptr;
};

// The handler of every value leaf and of empty placeholders: an uninitialized
// value becomes void, any other stays.
CodeNodePtr i_nop(CodeNodePtr node);

// Raised by the instructions whose work is not built yet: NotImplementedError
// naming the instruction.
[[noreturn]] void instructionNotBuilt(const char* name);

// Asks the evaluation under way to stop: the next handler call raises
// InterruptedError "interrupted" at its node, and the request is taken back.
// Safe to call from a signal handler.
void requestInterrupt() noexcept;
// Takes back a request that no evaluation has met.
void clearInterrupt() noexcept;
// Takes back a pending request and answers whether there was one: for the
// waits outside evaluation that a Ctrl-C breaks off.
bool takeInterrupt() noexcept;
// Where work goes on without a handler call (the members of a loop with an
// empty body): a pending request is taken and raised at the node as a
// handler call would.
void pollInterrupt(const CodeNode& at);

}  // namespace core
