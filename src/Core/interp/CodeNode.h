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
                               std::shared_ptr<NumericMatrix>, // 21 ndnumber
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

using CodeNodePtr = std::shared_ptr<CodeNode>;

// A node of an executable code tree: the instruction it runs (its handler),
// its current value, and its operands in grammar order. Always owned through
// shared pointers and made by make().
class CodeNode : public std::enable_shared_from_this<CodeNode> {
 public:
  using Handler = CodeNodePtr (*)(CodeNodePtr);

  // A node with the handler, owned by the parser state (which may be null),
  // capacity for reserve children and the given children in order (an empty
  // pointer is kept as it is). It takes the parser state's current statement.
  static CodeNodePtr make(BaseParser* owner, Handler handler, std::size_t reserve = 0,
                          std::vector<CodeNodePtr> children = {});

  Handler handler() const noexcept { return handler_; }
  BaseParser* owner() const noexcept { return owner_; }

  // The value kind: the alternative held, -1 when the value is valueless.
  int32_t kind() const noexcept {
    return value.valueless_by_exception() ? -1 : static_cast<int32_t>(value.index());
  }

  void setNumber(double x) { value.emplace<NumberKind>(x); }
  void setString(const std::string& text) { value.emplace<StringKind>(text); }
  void setName(std::string_view name) { value.emplace<NameKind>(name); }
  void setBool(bool b) { value.emplace<BoolKind>(b); }
  void setVoid() { value.emplace<VoidKind>(); }

  // Readers of one kind; another kind throws std::bad_variant_access.
  double& getNumber() { return std::get<NumberKind>(value); }
  std::string& getString() { return std::get<StringKind>(value); }
  std::string_view& getName() { return std::get<NameKind>(value); }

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
  uint8_t variableRef = 0;

 private:
  Handler handler_ = nullptr;
  BaseParser* owner_ = nullptr;
};

// The handler of every value leaf and of empty placeholders.
CodeNodePtr i_nop(CodeNodePtr node);

// Raised by the instructions whose work is not built yet: NotImplementedError
// naming the instruction.
[[noreturn]] void instructionNotBuilt(const char* name);

}  // namespace core
