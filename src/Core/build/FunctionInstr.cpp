/*
 * Turns a function call in a model expression into auxiliary variables of the model store or into
 * a tensor monomial. i_vexpr_fun evaluates the operand and picks the term, term-matrix or tensor
 * path by its kind. The term paths first resolve the function through application, which uses
 * mathFunctionCode and rewrites log2 and log1p into the natural logarithm, and then build each
 * cell through applyToTerm. The tensor path looks the name up in its own table. Each path fails on
 * an unknown name before any variable is made, and names its auxiliaries from one base that the
 * constraint-name registry makes for the node.
 */
#include "Core/build/FunctionInstr.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "Core/algebra/Mono.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDMono.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/TermInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/ConnameManager.h"
#include "Core/interp/InstrSupport.h"
#include "Core/model/Bound.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Var.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"

namespace core {

namespace {

using CodeTable = std::unordered_map<std::string, uint32_t>;

// An absent name gives 0, which every caller reads as an unknown function.
uint32_t lookUp(const CodeTable& table, std::string_view name) {
  const auto it = table.find(std::string(name));
  return it == table.end() ? 0 : it->second;
}

ModelStore& storeOf(const CodeNode& node) {
  ModelStore* store = parserOf(node).store();
  // Term functions create auxiliary variables, so a parser without a store fails here, before
  // anything is built.
  if (!store) node.fail(LogicError, "function of a term without a model store");
  return *store;
}

[[noreturn]] void unknownFunction(const CodeNode& node, std::string_view name) {
  node.fail(NameError,
            "function '" + std::string(name) + "' is not supported on variable expressions");
}

// How a function is applied: the monomial code, its coefficient (the
// second operand of atan2, the exponent of pow and sgnpow, else 1), the
// coefficient of the result and a constant added to the argument.
struct Application {
  uint32_t code = 0;
  double param = 1.0;
  double scale = 1.0;
  double offset = 0.0;
  // The function name, or the code in decimal for a number node; it is used in error messages.
  std::string name;
};

// The application that fn (a name node, or a number node holding the code
// itself) and the optional parameter node ask for.
Application application(const CodeNode& node, const CodeNode& fn, const CodeNode* param) {
  Application a;
  if (fn.kind() == NumberKind) {
    // A number node gives the code directly, truncated toward zero, and bypasses the name table:
    // 3.7 selects code 3.
    a.code = static_cast<uint32_t>(std::trunc(std::get<NumberKind>(fn.value)));
    a.name = std::to_string(a.code);
  } else if (fn.kind() == NameKind) {
    a.name = std::string(std::get<NameKind>(fn.value));
    a.code = mathFunctionCode(a.name);
    if (a.code == 0) unknownFunction(node, a.name);
  } else {
    node.fail(TypeError, "a function of a variable expression needs a function name");
  }
  // The parameter is read only for atan2, pow and sgnpow. Any other function ignores a given
  // parameter, and param stays 1.
  if (param && (a.code == MF_ATAN2 || a.code == MF_POW || a.code == MF_SGNPOW)) {
    if (param->kind() != NumberKind)
      node.fail(TypeError, "the parameter of function '" + a.name + "' must be a number");
    a.param = std::get<NumberKind>(param->value);
  }
  // log2(x) becomes 1/ln 2 * ln(x): for x = 8, ln 8 = 2.0794 and 2.0794 * 1.4427 = 3. log1p(x)
  // becomes ln(x + 1) through the offset added to the argument. A number node with either code is
  // rewritten the same way.
  if (a.code == MF_LOG2) {
    a.code = MF_LN;
    a.scale = 1.4426950408889634;  // 1 / ln 2
  } else if (a.code == MF_LOG1P) {
    a.code = MF_LN;
    a.offset = 1.0;
  }
  return a;
}

VarPtr definedVariable(ModelStore& store, const std::string& base, const char* suffix,
                       TermPtr definition) {
  VarPtr var;
  // Both bounds are of infinite kind, with ±DBL_MAX as their stored values. The variable's value
  // comes only from the definition set next.
  makeAuxVar(store, base, suffix, Var::Auxiliary, Bound{Bound::MinusInf, -DBL_MAX},
             Bound{Bound::PlusInf, DBL_MAX}, var);
  var->setDefinition(std::move(definition));
  return var;
}

// f(argument) as the term scale * r, with t defined by the argument (the
// term itself, the offset added) and r by the function monomial of t.
TermPtr applyToTerm(ModelStore& store, const std::string& base, const Application& a,
                    const TermPtr& argument) {
  // These checks come before t or r is made, so a non-finite parameter or argument adds nothing to
  // the store.
  if (!std::isfinite(a.param))
    throw Exception(ValueError, "the parameter of function '" + a.name + "' is not a finite number");
  refuseNonFiniteDefinition(*argument, "the argument of function '" + a.name + "'");
  // The offset is added to the argument term itself, which then becomes t's definition. The matrix
  // path passes clones, so its operand cells keep their constants.
  if (a.offset != 0.0) argument->addConstant(a.offset);
  const VarPtr t = definedVariable(store, base, "_t", argument);
  const TermPtr f = makeTerm();
  // r's definition is one monomial: t under the function code with coefficient param. For example,
  // pow(x, 3) defines r as pow of t with coefficient 3.
  f->addVarMono(t, a.param, static_cast<MFun>(a.code));
  const VarPtr r = definedVariable(store, base, "_r", f);
  const TermPtr result = makeTerm();
  // The result is scale * r, a one-monomial linear term; scale differs from 1 only for log2.
  result->addVarMono(r, a.scale, MF_PRODUCT);
  return result;
}

}  // namespace

// Several names share a code: log and ln give MF_LN, and abs and fabs give MF_ABS.
uint32_t mathFunctionCode(std::string_view name) {
  static const CodeTable table = {
      {"exp", MF_EXP},     {"sqrt", MF_SQRT},   {"log10", MF_LOG10}, {"log", MF_LN},
      {"ln", MF_LN},       {"sin", MF_SIN},     {"cos", MF_COS},     {"tan", MF_TAN},
      {"asin", MF_ASIN},   {"acos", MF_ACOS},   {"atan", MF_ATAN},   {"atan2", MF_ATAN2},
      {"sinh", MF_SINH},   {"cosh", MF_COSH},   {"tanh", MF_TANH},   {"asinh", MF_ASINH},
      {"acosh", MF_ACOSH}, {"atanh", MF_ATANH}, {"fabs", MF_ABS},    {"abs", MF_ABS},
      {"sgn", MF_SGN},     {"pow", MF_POW},     {"sgnpow", MF_SGNPOW}, {"log2", MF_LOG2},
      {"logb", MF_LOG2},   {"log1p", MF_LOG1P},
  };
  return lookUp(table, name);
}

// This table is separate from mathFunctionCode. It has matrix functions (the norms, det, tr, I,
// min, max) and lacks atan2, sgnpow, log10, fabs and logb.
uint32_t tensorFunctionCode(std::string_view name) {
  static const CodeTable table = {
      {"sqrt", TF_SQRT},   {"I", TF_I},         {"log", TF_LOG},     {"exp", TF_EXP},
      {"ln", TF_LN},       {"sin", TF_SIN},     {"cos", TF_COS},     {"tan", TF_TAN},
      {"asin", TF_ASIN},   {"acos", TF_ACOS},   {"atan", TF_ATAN},   {"sinh", TF_SINH},
      {"cosh", TF_COSH},   {"tanh", TF_TANH},   {"asinh", TF_ASINH}, {"acosh", TF_ACOSH},
      {"atanh", TF_ATANH}, {"abs", TF_ABS},     {"sgn", TF_SGN},     {"pow", TF_POW},
      {"min", TF_MIN},     {"max", TF_MAX},     {"log2", TF_LOG2},   {"log1p", TF_LOG1P},
      {"norm2", TF_NORM2}, {"norm1", TF_NORM1}, {"norm", TF_NORM},   {"det", TF_DET},
      {"tr", TF_TR},
  };
  return lookUp(table, name);
}

CodeNodePtr applyTermFunction(const CodeNodePtr& node, const CodeNode& fn, const CodeNode& operand,
                              const CodeNode* param) {
  // The function is resolved first, so an unknown name or a non-number parameter fails before the
  // base name is made or any variable exists.
  const Application a = application(*node, fn, param);
  const TermPtr argument = operandTerm(operand);
  const std::string base = parserOf(*node).connames().makeName();
  ModelStore& store = storeOf(*node);
  atNode(*node, [&] { node->setTerm(applyToTerm(store, base, a, argument)); });
  return node;
}

CodeNodePtr applyTermMatrixFunction(const CodeNodePtr& node, const CodeNode& fn,
                                    const CodeNode& operand, const CodeNode* param) {
  const Application a = application(*node, fn, param);
  const TermMatrixPtr& m = std::get<TermMatrixKind>(operand.value);
  if (!m) node->fail(LogicError, "function of an empty term matrix");
  const std::string base = parserOf(*node).connames().makeName();
  ModelStore& store = storeOf(*node);
  atNode(*node, [&] {
    // The result gets a fresh shape with the operand's dimensions, or no shape when the operand
    // has none. Its cell count must then equal the operand's.
    auto result = std::make_shared<TermMatrix>(m->shape ? makeShape(m->shape->dims) : nullptr);
    if (result->cells.size() != m->cells.size())
      throw Exception(ShapeError, "a term matrix whose cells do not fill its shape");
    for (std::size_t i = 0; i < m->cells.size(); ++i)
      result->cells[i] = applyToTerm(store, base + std::to_string(i), a, m->cells[i]->clone());
    node->setTermMatrix(std::move(result));
  });
  return node;
}

CodeNodePtr applyMathFunction(const CodeNodePtr& node, const CodeNode& fn, const NDExprPtr& expr) {
  // Only a name node selects a tensor function, and no parameter is passed on to this path.
  if (fn.kind() != NameKind)
    node->fail(TypeError, "a function of a tensor expression needs a function name");
  const std::string_view name = std::get<NameKind>(fn.value);
  const uint32_t code = tensorFunctionCode(name);
  if (code == 0) unknownFunction(*node, name);
  atNode(*node, [&] {
    const NDMonoPtr mono = makeNDMono(code);
    // The operand becomes an auxiliary tensor variable, and that variable is the sole factor of
    // the function's monomial.
    mono->addFactor(auxTensorVar(*node, expr));
    node->setNDExpr(tensorExpressionOf(mono));
  });
  return node;
}

CodeNodePtr i_vexpr_fun(CodeNodePtr node) {
  if (node->children.empty() || !node->children[0])
    node->fail(LogicError, "a function without its name");
  // Child 0 is used unevaluated as the function node, while children 1 and 2 are evaluated.
  const CodeNode& fn = *node->children[0];
  const CodeNodePtr operand = node->evalChild(1);
  CodeNodePtr param;
  // The parameter is evaluated whenever a third child exists, even for functions that ignore it.
  if (node->children.size() >= 3) param = node->evalChild(2);
  switch (operand->kind()) {
    case TermKind: return applyTermFunction(node, fn, *operand, param.get());
    case TermMatrixKind: return applyTermMatrixFunction(node, fn, *operand, param.get());
    case NDExprKind: return applyMathFunction(node, fn, std::get<NDExprKind>(operand->value));
    default: break;
  }
  // A function given by a number node shows as '?' in the message.
  const std::string name = fn.kind() == NameKind ? std::string(std::get<NameKind>(fn.value))
                                                 : std::string("?");
  node->fail(TypeError, "unsupported operand type(s) for function '" + name + "': '" +
                            operand->kindName(true, 0) + "'");
}

}  // namespace core
