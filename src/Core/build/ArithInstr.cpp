#include "Core/build/ArithInstr.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/MatrixOperands.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/ElemRoutines.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/ParserException.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

// The longest string a repetition may make.
constexpr double kMaxRepetition = 268435456.0;  // 2^28 bytes

bool isSumStep(CodeNode::Handler h) { return h == i_expr_add || h == i_expr_sub; }

// The most levels of operators numberTree goes down.
constexpr int kMostNumberLevels = 16;

// The number of a bare name of a named number, as the read's last lookup
// found it while no assignment has been made since; false otherwise (the
// read then looks the name up when it runs).
bool namedNumber(const CodeNode& node, double& out) {
  const CodeNode* read = bareNamedRead(node);
  if (!read || !read->boundTarget || !read->owner() ||
      read->boundGeneration != read->owner()->generation())
    return false;
  const double* x = std::get_if<NumberKind>(&read->boundTarget->value);
  if (!x) return false;
  out = *x;
  return true;
}

// std::fmod(a, b) for b not zero. Mostly both are whole numbers, as in
// (i + 1) mod n: their remainder is then the integers' remainder, which
// takes the sign of a as fmod's does (a zero with a's sign too).
inline double remainder(double a, double b) {
  constexpr double kExact = 9007199254740992.0;  // 2^53
  if (std::fabs(a) < kExact && std::fabs(b) < kExact) {
    const auto ia = static_cast<int64_t>(a);
    const auto ib = static_cast<int64_t>(b);
    if (static_cast<double>(ia) == a && static_cast<double>(ib) == b) {
      const int64_t r = ia % ib;
      return r == 0 ? std::copysign(0.0, a) : static_cast<double>(r);
    }
  }
  return std::fmod(a, b);
}

bool isNumberOperator(CodeNode::Handler h) {
  return h == i_expr_add || h == i_expr_sub || h == i_expr_mul || h == i_expr_div ||
         h == i_expr_mod;
}

// Whether numberTree reads the node as an operator: one of the five with
// two operands, or a negation.
bool isTreeOperator(const CodeNode& node, CodeNode::Handler h) {
  if (node.bareName) return false;
  if (h == i_expr_neg) return node.children.size() == 1;
  return isNumberOperator(h) && node.children.size() == 2;
}

// What an operator node whose tree reads a loop index holds in
// keptGeneration: no generation of named values is this one, so it keeps no
// number, and its tree is known to read one.
constexpr uint64_t kReadsIndex = ~uint64_t{0};

// The number an operator node kept: its tree has no loop index among its
// leaves, so its number stands while no named value has been assigned since
// it was worked out (see CodeNode::keptGeneration).
inline bool keptNumber(const CodeNode& node, double& out) {
  if (node.keptGeneration == 0 || node.keptGeneration == kReadsIndex || !node.owner() ||
      node.keptGeneration != node.owner()->generation())
    return false;
  const double* x = std::get_if<NumberKind>(&node.value);
  if (!x) return false;
  out = *x;
  return true;
}

// What the handlers give for a tree of +, -, *, /, mod and negation whose
// leaves are numbers written in the text, loop indexes bound to numbers and
// bare names of named numbers, as in 1 + i / 7 + j / 11, the most common
// arithmetic of indexed data: true with the number, each operator's result
// stored in its node as its handler stores it, and no node run. False for
// any other tree (another node or value, a division or modulo by zero, more
// than kMostNumberLevels levels), which is then run as ever: what was read
// here has no effect of its own. The node is an operator (isTreeOperator).
// An operator found to read no loop index keeps its number for the
// generation of the named values, and one found to read one is marked so
// (kReadsIndex); Track tells whether the node is still to be found either
// way, and fixed is then cleared when its tree reads a loop index.
template <bool Track>
bool numberTree(CodeNode& node, CodeNode::Handler h, double& out, int level, bool& fixed);

// Operand k of an operator of numberTree at level: its number, with fixed
// cleared when it reads a loop index.
inline bool treeOperand(CodeNode& node, std::size_t k, int level, double& x, bool& fixed) {
  CodeNode* child = node.children[k].get();
  if (!child) return false;
  const CodeNode::Handler ch = child->handler();
  if (ch == i_nop) {
    const double* number = std::get_if<NumberKind>(&child->value);
    if (!number) return false;
    x = *number;
    return true;
  }
  if (ch == i_local_deref) {
    fixed = false;
    return localNumber(*child, x);
  }
  if (child->bareName) return namedNumber(*child, x);
  if (!isTreeOperator(*child, ch) || level + 1 >= kMostNumberLevels) return false;
  bool childFixed = true;
  if (child->keptGeneration == kReadsIndex) {
    fixed = false;
    return numberTree<false>(*child, ch, x, level + 1, childFixed);
  }
  if (keptNumber(*child, x)) return true;
  if (!numberTree<true>(*child, ch, x, level + 1, childFixed)) return false;
  fixed = fixed && childFixed;
  return true;
}

template <bool Track>
bool numberTree(CodeNode& node, CodeNode::Handler h, double& out, int level, bool& fixed) {
  bool ownFixed = true;
  double a = 0;
  if (!treeOperand(node, 0, level, a, ownFixed)) return false;
  if (h == i_expr_neg) {
    out = -a;
  } else {
    double b = 0;
    if (!treeOperand(node, 1, level, b, ownFixed)) return false;
    if (h == i_expr_add) {
      out = a + b;
    } else if (h == i_expr_sub) {
      out = a - b;
    } else if (h == i_expr_mul) {
      out = a * b;
    } else if (h == i_expr_div) {
      if (b == 0.0) return false;  // the handler raises the error
      out = a / b;
    } else {
      if (b == 0.0) return false;  // the handler raises the error
      out = remainder(a, b);
    }
  }
  node.setNumber(out);
  if constexpr (Track) {
    if (!ownFixed) {
      node.keptGeneration = kReadsIndex;
    } else if (node.owner()) {
      node.keptGeneration = node.owner()->generation();
    }
    fixed = ownFixed;
  }
  return true;
}

// numberTree of an operator node, its number kept or not.
bool treeNumber(CodeNode& node, CodeNode::Handler h, double& out) {
  bool fixed = true;
  if (node.keptGeneration == kReadsIndex) return numberTree<false>(node, h, out, 0, fixed);
  return keptNumber(node, out) || numberTree<true>(node, h, out, 0, fixed);
}

}  // namespace

bool numberTree(CodeNode& node) {
  double x = 0;
  // The number kept in this generation of the named values, first: only an
  // operator of a tree keeps one.
  if (keptNumber(node, x)) return true;
  const CodeNode::Handler h = node.handler();
  if (isTreeOperator(node, h) && treeNumber(node, h, x)) return true;
  // The handler works the number out, or raises its error: nothing is kept.
  if (node.keptGeneration != kReadsIndex) node.keptGeneration = 0;
  return false;
}

bool plainNumber(CodeNode& node, double& out) {
  const CodeNode::Handler h = node.handler();
  if (h == i_nop) {
    const double* x = std::get_if<NumberKind>(&node.value);
    if (!x) return false;
    out = *x;
    return true;
  }
  if (h == i_local_deref) return localNumber(node, out);
  if (node.bareName) return namedNumber(node, out);
  return operatorNumber(node, out);
}

bool operatorNumber(CodeNode& node, double& out) {
  const CodeNode::Handler h = node.handler();
  return isTreeOperator(node, h) && treeNumber(node, h, out);
}

namespace {

// One step of a chain of sums and differences: the node's own handler
// decides which.
void sumStep(CodeNode& node, const CodeNode& left, const CodeNode& right) {
  if (node.handler() == i_expr_add) {
    atNode(node, [&] { addOperands(node, left, right); });
  } else {
    atNode(node, [&] {
      subtractNumeric(node, left, right);
      if (node.kind() == TermMatrixKind) demoteConstantTermMatrix(node);
    });
  }
}

// A chain of additions and subtractions nested through their left operands,
// such as a + b - c + d: the leftmost operand is evaluated first, then each
// right operand from left to right, each intermediate result staying in its
// own node, without one level of recursion per operator.
CodeNodePtr evalSumChain(const CodeNodePtr& top) {
  evalLeftChain(leftChain(*top, isSumStep), sumStep);
  return top;
}

// A copy of the numeric matrix with f applied to every value.
template <class F>
NumericMatrixPtr mapValues(const NumericMatrixPtr& m, F f) {
  if (!m) throw Exception(LogicError, "no numeric matrix");
  auto copy = std::make_shared<NumericMatrix>(m->dims, nullptr);
  copy->transposed = m->transposed;
  if (m->values) {
    copy->values = std::make_shared<std::vector<double>>(*m->values);
    for (double& v : *copy->values) v = f(v);
  }
  return copy;
}

// Evaluates the operands, children 0 and 1, and runs f(node, left, right);
// an unpositioned error of f is raised again at the node.
template <class F>
CodeNodePtr withOperands(const CodeNodePtr& node, F f) {
  CodeNodePtr heldLeft, heldRight;
  const CodeNode& left = node->evalChildOperand(0, heldLeft);
  const CodeNode& right = node->evalChildOperand(1, heldRight);
  atNode(*node, [&] { f(*node, left, right); });
  return node;
}

// The matrix product of two operands that fit no other row.
void matrixProduct(CodeNode& node, const CodeNode& l, const CodeNode& r) {
  const auto refuse = [&] {
    node.fail(TypeError, fmt::format("unsupported operand type(s) for *: '{}' and '{}'",
                                     l.kindName(true, 0), r.kindName(true, 0)));
  };
  if (!mayBeMatrixOperand(l.kind()) || !mayBeMatrixOperand(r.kind())) refuse();
  TermMatrixPtr a = toMatrixOperand(l);
  TermMatrixPtr b = toMatrixOperand(r);
  if (!a || !b) refuse();
  a->matmul(b);
  node.setTermMatrix(std::move(a));
}

}  // namespace

std::string repeatString(const CodeNode& node, const std::string& text, double n) {
  std::string out;
  if (!(n >= 1.0) || text.empty()) return out;
  const double count = std::trunc(n);
  if (count * static_cast<double>(text.size()) > kMaxRepetition)
    node.fail(ValueError, "string repetition too long");
  const auto times = static_cast<std::size_t>(count);
  out.reserve(times * text.size());
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

CodeNodePtr i_expr_add(CodeNodePtr node) {
  if (numberTree(*node)) return node;
  return evalSumChain(node);
}

CodeNodePtr i_expr_sub(CodeNodePtr node) {
  if (numberTree(*node)) return node;
  return evalSumChain(node);
}

CodeNodePtr i_expr_mul(CodeNodePtr node) {
  if (numberTree(*node)) return node;
  return withOperands(node, [](CodeNode& n, const CodeNode& l, const CodeNode& r) {
    const int32_t lk = l.kind(), rk = r.kind();
    if (lk == NumberKind && rk == NumberKind) {
      n.setNumber(std::get<NumberKind>(l.value) * std::get<NumberKind>(r.value));
    } else if (lk == ListKind && rk == ListKind) {
      n.setList(listMatMul(std::get<ListKind>(l.value), std::get<ListKind>(r.value)));
    } else if (lk == NumberKind && rk == NumericMatrixKind) {
      const double x = std::get<NumberKind>(l.value);
      n.setNumericMatrix(
          mapValues(std::get<NumericMatrixKind>(r.value), [x](double v) { return x * v; }));
    } else if (lk == NumericMatrixKind && rk == NumberKind) {
      const double x = std::get<NumberKind>(r.value);
      n.setNumericMatrix(
          mapValues(std::get<NumericMatrixKind>(l.value), [x](double v) { return v * x; }));
    } else if (lk == NumberKind && rk == ListKind) {
      n.setList(listScalarOpRight(std::get<ListKind>(r.value), multiplyElems,
                                  std::get<NumberKind>(l.value)));
    } else if (lk == ListKind && rk == NumberKind) {
      n.setList(listScalarOpRight(std::get<ListKind>(l.value), multiplyElems,
                                  std::get<NumberKind>(r.value)));
    } else if (lk == StringKind && rk == NumberKind) {
      n.setString(repeatString(n, std::get<StringKind>(l.value), std::get<NumberKind>(r.value)));
    } else {
      matrixProduct(n, l, r);
    }
    if (n.kind() == TermMatrixKind) demoteConstantTermMatrix(n);
  });
}

CodeNodePtr i_expr_div(CodeNodePtr node) {
  if (numberTree(*node)) return node;
  return withOperands(node, [](CodeNode& n, const CodeNode& l, const CodeNode& r) {
    const int32_t lk = l.kind(), rk = r.kind();
    if (lk == NumberKind && rk == NumberKind) {
      n.setNumber(divideNumbers(std::get<NumberKind>(l.value), std::get<NumberKind>(r.value)));
    } else if (lk == NumericMatrixKind && rk == NumberKind) {
      const double d = std::get<NumberKind>(r.value);
      if (d == 0.0) n.fail(ZeroDivisionError, "Error: Division by zero");
      n.setNumericMatrix(mapValues(std::get<NumericMatrixKind>(l.value),
                                   [d](double v) { return divideNumbers(v, d); }));
    } else if (lk == ListKind && rk == ListKind) {
      n.fail(ArithmeticError,
             "matrix division is not supported in this version, if you need element-wise "
             "division, please use operator './'");
    } else if (lk == ListKind && rk == NumberKind) {
      n.setList(listScalarOpRight(std::get<ListKind>(l.value), divideElems,
                                  std::get<NumberKind>(r.value)));
    } else {
      n.fail(ArithmeticError,
             "tensor division is not defined in this version, if you need element-wise "
             "division, please use operator './'");
    }
  });
}

CodeNodePtr i_expr_pow(CodeNodePtr node) {
  const double exponent = node->evalChildNumber(1);
  const CodeNodePtr base = node->evalChild(0);
  if (base->kind() == NumberKind) {
    node->setNumber(std::pow(base->getNumber(), exponent));
    return node;
  }
  static constexpr const char* kUnsupported =
      "Error:'^' operator or pow() function with unsupported data type";
  if (!mayBeMatrixOperand(base->kind())) node->fail(TypeError, kUnsupported);
  TermMatrixPtr m;
  atNode(*node, [&] { m = toMatrixOperand(*base); });
  if (!m) node->fail(TypeError, kUnsupported);
  auto values = std::make_shared<std::vector<double>>();
  values->reserve(m->cells.size());
  for (const TermPtr& cell : m->cells) {
    if (cell->numMonos() != 0) node->fail(TypeError, kUnsupported);
    values->push_back(std::pow(cell->constant(), exponent));
  }
  std::vector<uint64_t> dims = m->shape ? m->shape->dims : std::vector<uint64_t>();
  node->setNumericMatrix(std::make_shared<NumericMatrix>(std::move(dims), std::move(values)));
  return node;
}

CodeNodePtr i_expr_neg(CodeNodePtr node) {
  if (numberTree(*node)) return node;
  const CodeNodePtr operand = node->evalChild(0);
  switch (operand->kind()) {
    case TermMatrixKind:
      atNode(*node, [&] { negateTermMatrixInto(*node, *operand); });
      break;
    case NumericMatrixKind:
      node->setNumericMatrix(mapValues(operand->getNumericMatrix(), [](double v) { return -v; }));
      break;
    case NumberKind:
      negateNumberInto(node, operand);
      break;
    default:
      node->fail(TypeError,
                 fmt::format("unsupported operand type(s) for -: '{}'", operand->kindName(true, 0)));
  }
  return node;
}

}  // namespace core
