#pragma once
// One step of a sum or difference of variable expressions.
//
// The operands are evaluated nodes: numbers, terms, term matrices, the
// values that become term matrices (lists, numeric matrices, shaped
// symbols) and tensor expressions. A term of a variable-reference operand
// belongs to a declaration or an assignment and is copied before anything
// changes it; the term of any other operand is a temporary of the current
// evaluation, which the step changes in place (its monomials are moved, not
// copied), so a chain of sums grows one term. The operator node has a third
// child, a name leaf, when one operand is a constant expression.

#include <optional>

#include "Core/Forward.h"
#include "Core/algebra/Term.h"

namespace core {

// Stores l + r, resp. l - r, as the operator node's value. Pairs that give
// no term, term matrix or tensor expression raise TypeError
// "unsupported operand type(s) for +: 'L' and 'R'", resp. "... for -:
// 'L' and 'R'" (the left operand's kind first). Errors are raised at the operator node; after one the node
// keeps its previous value, though a temporary operand may have changed.
void addTermOperands(CodeNode& node, const CodeNode& l, const CodeNode& r);
void subtractTermOperands(CodeNode& node, const CodeNode& l, const CodeNode& r);

// The sum of a chain of sums and differences (a + b - c ...), taken step by
// step into one term instead of through the operator nodes: the term the
// chain's top node gave last time, filled anew in place when nothing else
// holds it (and the top node is no assigned value), else a new term. A
// variable reference's monomials are copied into it, a temporary's moved as
// a step moves them (those of a short one in exchange for monomials of last
// time). The result is what the steps would give: the same monomials in the
// same order, the same constant. The steps between keep no value.
class TermChainSum {
 public:
  explicit TermChainSum(CodeNode& top) : top_(top) {}
  ~TermChainSum();
  TermChainSum(const TermChainSum&) = delete;
  TermChainSum& operator=(const TermChainSum&) = delete;

  // Takes l + r, resp. l - r, where l is the chain's leftmost operand at the
  // first step (later the sum so far). Two terms, or a term and a number
  // (a number first only at the first step), are taken; false for any other
  // pair, or after stop, and nothing changes.
  bool step(const CodeNode& l, const CodeNode& r, bool add);
  // Takes sum + k * var, resp. sum - k * var, as step takes the product of
  // k and a reference to var: once the sum is being filled, true; false,
  // with nothing done, before or after that.
  bool stepVariable(const VarPtr& var, double k, bool add);
  // Before the first step: the sum starts as step starts it with l, the
  // chain's leftmost operand, when l is a variable reference or a short
  // term: true; false, with nothing done, otherwise.
  bool begin(const CodeNode& l);
  // The same with k * var for l, as a product of k and a reference to var
  // begins it.
  bool beginProduct(const VarPtr& var, double k);
  // Whether the sum is being filled (stepVariable takes a product).
  bool filling() const noexcept { return !stopped_ && sum_ && fill_; }
  // After step refused a pair: the sum so far, if any, becomes the value of
  // left (the node below the step), whose step then runs as
  // addTermOperands, resp. subtractTermOperands; so do the steps above it.
  void stop(CodeNode* left);
  // The sum becomes the top node's value, unless the chain stopped.
  void finish();

 private:
  // Starts the sum with the constant: the top node's term when it can be
  // filled anew, else a new term.
  void start(double constant);
  // Appends copies of t's monomials, negated when negate is set.
  void appendCopies(const Term& t, bool negate);
  // The same for the monomials of t, a short temporary that only its node
  // holds, which are taken over where nothing else holds them.
  void takeMonos(Term& t, bool negate);
  // Starts the sum with l's term lt, a variable reference's or a short one,
  // as the first step does: a temporary's monomials are taken over unless
  // its term is also held elsewhere or is the right operand's.
  void startWith(const CodeNode& l, const TermPtr& lt, const Term* right);

  CodeNode& top_;
  TermPtr sum_;
  // Set while sum_ is being filled anew (not for a temporary taken over).
  std::optional<TermRefill> fill_;
  bool stopped_ = false;
};

// A new term matrix: a deep copy of m with x added to every cell's constant.
TermMatrixPtr termMatrixPlusNumber(const TermMatrixPtr& m, double x);

}  // namespace core
