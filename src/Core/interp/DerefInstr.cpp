#include "Core/interp/DerefInstr.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Core/algebra/NDCon.h"
#include "Core/algebra/NDExpr.h"
#include "Core/algebra/NDVar.h"
#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Shape.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/MatrixOperands.h"
#include "Core/build/TermInstr.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/ElemRoutines.h"
#include "Core/interp/InstrSupport.h"
#include "Core/interp/ParserException.h"
#include "Core/interp/TupleInstr.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"

namespace core {

namespace {

std::string quotedName(const Symbol& symbol) { return std::string("\"") + symbol.name() + "\""; }

// The value of a suffix read.
void setSuffixValue(CodeNode& node, const SuffixValue& value) {
  switch (value.index()) {
    case 0:
      node.setBool(std::get<0>(value));
      break;
    case 1:
      node.setNumber(std::get<1>(value));
      break;
    default:
      node.setString(std::get<2>(value));
      break;
  }
}

// The solution value of a solved tensor variable's element variable at a
// linear position; false when the conversion made no such variable.
bool elementValue(const NDVar& var, const std::string& name, uint64_t position, double& out) {
  const VarPtr element = var.findElement(name + "@@" + std::to_string(position));
  if (!element) return false;
  out = element->val;
  return true;
}

// The numeric matrix of the solution values of a solved-variable symbol
// over its shape. A vector-mode variable (tensor set) reads its cells'
// element variables by linear position; a shaped scalar-mode variable its
// entries by multi-index. A cell without either counts 0 and is warned
// about.
NumericMatrixPtr solutionMatrix(const Symbol& symbol, const NDVar* tensor) {
  const std::vector<uint64_t>& extents = symbol.shape()->dims;
  const uint64_t n = cellCount(*symbol.shape());
  auto values = std::make_shared<std::vector<double>>(n, 0.0);
  std::vector<int32_t> index(extents.size(), 0);
  for (uint64_t k = 0; k < n; ++k) {
    bool found = tensor && elementValue(*tensor, symbol.name(), k, (*values)[k]);
    if (!found) {
      if (const EntryPtr entry = symbol.getEntryPtr(Tuple::fromInts(index))) {
        (*values)[k] = entry->getVar()->val;
        found = true;
      }
    }
    if (!found)
      std::cerr << "Warning: some variable entries has no solution value, use 0 as default."
                << std::endl;
    // The next multi-index, the last position fastest.
    for (std::size_t d = index.size(); d-- > 0;) {
      if (static_cast<uint64_t>(++index[d]) < extents[d]) break;
      index[d] = 0;
    }
  }
  return std::make_shared<NumericMatrix>(extents, std::move(values));
}

// What an unknown index of a constraint family may be: a relation presolve
// made a bound.
std::string presolveNote(const Symbol& symbol) {
  if (!symbol.boundsByPresolve()) return {};
  return "; presolve made its relations on one variable bounds of that variable (set the option "
         "presolve to 0 before it to keep them rows)";
}

// A subscript of a solved tensor variable (symbol type 10). Its values are
// those of the element variables made by the scalar conversion; a missing
// tensor variable, an index outside the extents and a cell without element
// variable are unknown indexes.
void solvedTensorLookup(CodeNode& node, const Symbol& symbol, const Tuple& index) {
  const CodeNode& at = *node.children.at(1);
  for (const ElemPtr& e : index.elems()) {
    if (e->kind() != Elem::Number)
      at.fail(NameError, fmt::format("invalid index for entry in tensor {}: index [{}]",
                                     symbol.name(), e->toString()));
  }
  const auto unknown = [&] {
    at.fail(IndexError, fmt::format("unknown index <{}> for symbol {}", index.toString(0, false),
                                    quotedName(symbol)));
  };
  const std::string name = symbol.name();
  const NDVarPtr var = parserOf(node).store()->tensorModel.findVar(name);
  if (!var || !var->shape) unknown();
  const std::vector<uint64_t>& extents = var->shape->dims;
  const uint64_t cells = cellCount(*var->shape);
  if (index.size() == 0) {
    auto matrix = std::make_shared<TermMatrix>(var->shape);
    for (uint64_t k = 0; k < cells; ++k) {
      double value = 0;
      if (!elementValue(*var, name, k, value)) unknown();
      matrix->cells[k]->setConstant(value);
    }
    node.setTermMatrix(std::move(matrix));
    return;
  }
  std::vector<double> positions;
  for (const ElemPtr& e : index.elems()) positions.push_back(std::trunc(e->getNumber()));
  const auto inside = [](double p, uint64_t extent) {
    return p >= 0 && p < static_cast<double>(extent);
  };
  uint64_t position = 0;
  if (positions.size() == 1 && extents.size() == 2 && (extents[0] == 1 || extents[1] == 1)) {
    if (!inside(positions[0], cells)) unknown();
    position = static_cast<uint64_t>(positions[0]);
  } else if (positions.size() == extents.size()) {
    for (std::size_t d = 0; d < extents.size(); ++d) {
      if (!inside(positions[d], extents[d])) unknown();
      position = position * extents[d] + static_cast<uint64_t>(positions[d]);
    }
  } else {
    unknown();
  }
  double value = 0;
  if (!elementValue(*var, name, position, value)) unknown();
  node.setNumber(value);
}

// The node's value becomes the term 1 * var. In a loop the term of the
// previous evaluation is taken over when nothing else holds it or its
// monomial (readers of a variable reference copy it), which spares the
// allocations of a new term.
void setVariableTerm(CodeNode& node, const VarPtr& var) {
  if (node.kind() == TermKind) {
    TermPtr& held = std::get<TermKind>(node.value);
    if (held && held.use_count() == 1 && held->numMonos() == 1 &&
        held->monos().front().use_count() == 1) {
      Mono& m = *held->monos().front();
      if (m.factors.size() == 1) {
        m.factors[0] = var;
        m.coef = 1.0;
        m.fun = MF_PRODUCT;
        held->setConstant(0.0);
        return;
      }
    }
  }
  TermPtr term = makeTerm();
  term->addVarMono(var, 1.0, MF_PRODUCT);
  node.setTerm(std::move(term));
}

// A solved variable reached while a statement builds the model: its text
// named the variable before the solve that ran since (in a loop), and the
// value would silently stand for it.
void refuseWhileBuilding(const CodeNode& node, const Symbol& symbol) {
  const BaseParser& parser = parserOf(node);
  if (parser.buildingModel()) node.fail(TypeError, parser.solvedVariableUse(symbol.name()));
}

// The value of an entry found for a symbol of the given type.
void entryValue(CodeNode& node, const Symbol& symbol, const EntryPtr& entry) {
  switch (symbol.type()) {
    case NumberType:
    case StringType:
      if (entry->kind() == NumberType) {
        node.setNumber(entry->getNumber());
      } else if (entry->kind() == StringType) {
        node.setString(entry->getString());
      } else {
        node.setString(entry->toString(0));
      }
      break;
    case SetType:
      node.value.emplace<SetKind>(entry->getSet());
      break;
    case VarType:
      setVariableTerm(node, entry->getVar());
      break;
    case VarSolvedType:
      refuseWhileBuilding(node, symbol);
      node.setNumber(entry->getVar()->val);
      break;
    case ConstraintType:
    case ObjectiveType:
      node.value.emplace<EntryKind>(entry);
      break;
    default:
      node.fail(TypeError, std::string("unsupported types: ") + symbolTypeName(symbol.type()));
  }
}

// The value entryValue gives for the entry of these numbers of a symbol
// whose entries are kept compactly, read without making the entries: false
// when it cannot be read so (the entries then decide).
bool compactValue(CodeNode& node, const Symbol& symbol, const SubscriptValues& values) {
  // The reference keeps where its last lookup found its entry.
  const auto hint = [&node] {
    if (!node.gridHint) node.gridHint = std::make_unique<GridHint>();
    return node.gridHint.get();
  };
  switch (symbol.compactForm()) {
    case Symbol::Compact::Vars: {
      if (symbol.type() != VarType && symbol.type() != VarSolvedType) return false;
      const VarPtr* var = symbol.numberedVar(values.numbers, values.count, hint());
      if (!var) return false;
      if (symbol.type() == VarType) {
        setVariableTerm(node, *var);
      } else {
        refuseWhileBuilding(node, symbol);
        node.setNumber((*var)->val);
      }
      return true;
    }
    case Symbol::Compact::Numbers: {
      if (symbol.type() != NumberType && symbol.type() != StringType) return false;
      const double* number = symbol.numberedNumber(values.numbers, values.count, hint());
      if (!number) return false;
      node.setNumber(*number);
      return true;
    }
    default:
      return false;
  }
}

// The value of a symbol referred to without index and without an entry for
// the empty index.
void wholeSymbol(CodeNode& node, const CodeNodePtr& symbolNode, const SymbolPtr& symbol) {
  if (!symbol->shape()) {
    node.value.emplace<SymbolKind>(symbol);
    return;
  }
  switch (symbol->type()) {
    case MatrixVarType:
      if (const NDVarPtr var = parserOf(node).store()->tensorModel.findVar(symbol->name())) {
        node.setNDExpr(std::make_shared<NDExpr>(var));
      } else {
        node.value.emplace<SymbolKind>(symbol);
      }
      return;
    case VarSolvedType:
      refuseWhileBuilding(node, *symbol);
      node.setNumericMatrix(solutionMatrix(
          *symbol, parserOf(node).store()->tensorModel.findVar(symbol->name()).get()));
      return;
    default:
      if (TermMatrixPtr m = toMatrixOperand(*symbolNode)) node.setTermMatrix(std::move(m));
      return;
  }
}

// The name of a local reference, read from its leaf without evaluating it
// (a name leaf evaluates to itself); null when child 0 is no such leaf.
const std::string_view* leafName(const CodeNode& node) {
  if (node.children.size() != 1) return nullptr;
  const CodeNode* leaf = node.children[0].get();
  if (!leaf || leaf->handler() != i_nop) return nullptr;
  return std::get_if<NameKind>(&leaf->value);
}

}  // namespace

bool localNumber(CodeNode& node, double& out) {
  BaseParser* owner = node.owner();
  if (node.handler() != i_local_deref || !owner) return false;
  // Where the binding was found is kept only by a read of a leaf's name,
  // which is not looked at again while the bindings keep their layout.
  const Elem* bound = nullptr;
  if (!owner->keptBinding(node.boundGeneration, node.boundPosition, bound)) {
    const std::string_view* name = leafName(node);
    if (!name) return false;
    bound = owner->boundValue(*name, node.boundGeneration, node.boundPosition);
  }
  if (!bound || bound->kind() != Elem::Number) return false;
  out = bound->getNumber();
  node.setNumber(out);
  return true;
}

CodeNodePtr i_local_deref(CodeNodePtr node) {
  const std::string_view* leaf = leafName(*node);
  const std::string_view name = leaf ? *leaf : node->evalChildName(0);
  // The name of a leaf never changes: where its binding was found is kept.
  const Elem* bound = leaf ? parserOf(*node).boundValue(name, node->boundGeneration,
                                                       node->boundPosition)
                           : parserOf(*node).boundValue(name);
  if (!bound) {
    node->setName(name);
  } else if (bound->kind() == Elem::Number) {
    node->setNumber(bound->getNumber());
  } else if (bound->kind() == Elem::String) {
    node->setString(bound->getString());
  } else {
    node->fail(TypeError, std::string("unsupported type: ") + elemKindName(bound->kind()));
  }
  return node;
}

CodeNodePtr namedValue(CodeNode& node) {
  BaseParser& parser = parserOf(node);
  // No assignment since the last lookup: the name is bound to the same node.
  if (node.boundTarget && node.boundGeneration == parser.generation())
    return node.boundTarget->shared_from_this();
  const CodeNodePtr& leaf = node.children[0];
  if (!leaf) node.evalChild(0);  // raises the missing-operand error
  const std::string& name = std::get<StringKind>(leaf->value);
  CodeNodePtr found = parser.findNamedValue(name).value;
  if (!found) {
    node.boundTarget = nullptr;
    node.fail(NameError, "name '" + name + "' is not defined");
  }
  node.boundTarget = found.get();
  node.boundGeneration = parser.generation();
  return found;
}

CodeNodePtr i_symbol_deref(CodeNodePtr node) {
  // A named value: the node an assignment stored, as it is.
  if (node->children.size() == 1) return namedValue(*node);
  // The symbol's leaf, as the grammar makes it, is read in place: a leaf
  // evaluates to itself and never changes. Anything else is evaluated, and
  // its symbol held.
  CodeNodePtr symbolNode;
  SymbolPtr evaluated;
  const CodeNode* symbolLeaf = node->children.empty() ? nullptr : node->children[0].get();
  if (!symbolLeaf || symbolLeaf->handler() != i_nop || symbolLeaf->kind() != SymbolKind) {
    symbolNode = node->evalChild(0);
    evaluated = std::get<SymbolKind>(symbolNode->value);
  }
  const SymbolPtr& symbol = symbolNode ? evaluated : std::get<SymbolKind>(symbolLeaf->value);
  // A subscript of numbers finds an entry numbered in order without making
  // its tuple.
  CodeNode* subscript = node->children.size() > 1 ? node->children[1].get() : nullptr;
  TuplePtr index;
  if (symbol && symbol->type() != MatrixVarSolvedType && subscript &&
      subscript->handler() == i_tuple_new) {
    SubscriptValues values;
    if (evalSubscript(*subscript, values)) {
      if (values.texts.empty()) {
        if (symbol->compactForm() != Symbol::Compact::None &&
            compactValue(*node, *symbol, values))
          return node;
        if (const EntryPtr* entry = symbol->numberedEntry(values.numbers, values.count)) {
          entryValue(*node, *symbol, *entry);
          return node;
        }
      }
      setSubscriptTuple(*subscript, values);
    }
    index = std::get<TupleKind>(subscript->value);
  } else {
    index = node->evalChildTuple(1);
  }
  if (!symbol || !index) node->fail(LogicError, "symbol reference without symbol or index");
  if (symbol->type() == MatrixVarSolvedType) {
    refuseWhileBuilding(*node, *symbol);
    solvedTensorLookup(*node, *symbol, *index);
    return node;
  }
  for (const ElemPtr& e : index->elems()) {
    if (e && e->kind() == Elem::Name)
      node->children[1]->fail(NameError, "unknown symbol '" + std::string(e->getName()) + "'");
  }
  const EntryPtr entry = symbol->getEntryPtr(index);
  if (entry) {
    entryValue(*node, *symbol, entry);
  } else if (index->size() > 0) {
    node->children[1]->fail(IndexError, "unknown index " + index->toString(0, false) +
                                             " for symbol " + quotedName(*symbol) +
                                             presolveNote(*symbol));
  } else {
    wholeSymbol(*node, symbolNode ? symbolNode : node->children[0], symbol);
  }
  return node;
}

const VarPtr* plainVariableReference(CodeNode& node) {
  if (node.handler() != i_symbol_deref || node.children.size() < 2) return nullptr;
  const CodeNode* leaf = node.children[0].get();
  CodeNode* subscript = node.children[1].get();
  if (!leaf || !subscript || leaf->handler() != i_nop || leaf->kind() != SymbolKind ||
      subscript->handler() != i_tuple_new)
    return nullptr;
  const SymbolPtr& symbol = std::get<SymbolKind>(leaf->value);
  if (!symbol || symbol->type() != VarType || symbol->compactForm() != Symbol::Compact::Vars)
    return nullptr;
  SubscriptValues values;
  if (!localSubscript(*subscript, values)) return nullptr;
  if (!node.gridHint) node.gridHint = std::make_unique<GridHint>();
  return symbol->numberedVar(values.numbers, values.count, node.gridHint.get());
}

CodeNodePtr i_object_deref(CodeNodePtr node) {
  const CodeNodePtr object = node->evalChild(0);
  const TuplePtr index = node->evalChildTuple(1);
  if (object->kind() != SymbolKind)
    node->children[1]->fail(TypeError, "unsupported type, valid type is var");
  const SymbolPtr& symbol = object->getSymbol();
  if (!symbol || !index) node->fail(LogicError, "object reference without symbol or index");
  if (EntryPtr entry = symbol->getEntryPtr(index)) {
    node->value.emplace<EntryKind>(std::move(entry));
  } else if (index->size() == 0) {
    node->value.emplace<SymbolKind>(symbol);
  } else {
    node->children[1]->fail(IndexError, "unknown index [" + index->toString(0, false) +
                                             "] for symbol " + quotedName(*symbol) +
                                             presolveNote(*symbol));
  }
  return node;
}

// The message of a constraint's member read in model text names the row as
// the text states it, `c["la"]`, not by the name the store gave it
// (`c_2`: the family and its row's number).
std::string withStatedName(std::string message, const Entry& entry) {
  return withStatedName(std::move(message), entry.getCons()->name, entry.index());
}

std::string withStatedName(std::string message, const std::string& stored,
                           const TuplePtr& index) {
  const std::size_t cut = stored.rfind('_');
  if (cut == std::string::npos || cut == 0 || cut + 1 == stored.size()) return message;
  for (std::size_t i = cut + 1; i < stored.size(); ++i)
    if (stored[i] < '0' || stored[i] > '9') return message;
  std::string stated = stored.substr(0, cut);
  if (stated.starts_with("_QIRO_ANON_CONS_") || stated.ends_with("_a")) return message;
  if (index && index->size() > 0) stated += index->toString(1, true);
  const std::string quoted = "`" + stored + "`";
  if (const std::size_t at = message.find(quoted); at != std::string::npos)
    message.replace(at, quoted.size(), "`" + stated + "`");
  return message;
}

namespace {

// A numeric suffix of a converted vector-mode constraint of several rows:
// the rows' values, in the extents of its expression.
NumericMatrixPtr cellSuffixes(const Cons& cons, const std::string& suffix) {
  const std::vector<ConsPtr>& rows = cons.cellRows();
  auto values = std::make_shared<std::vector<double>>();
  values->reserve(rows.size());
  for (const ConsPtr& row : rows) {
    if (!row) throw Exception(LogicError, "a vector-mode constraint lost its row");
    SuffixValue value;
    try {
      value = row->getSuffix(suffix);
    } catch (const Exception& e) {
      throw Exception(e.code(), cons.aboutThis(e.message(), *row));
    }
    if (value.index() != 1)
      throw Exception(ValueError,
                      fmt::format("constraint `{}` is a vector-mode constraint of {} rows: its "
                                  "suffix `{}` is not a number, and only numbers are read for "
                                  "every row at once",
                                  cons.name, rows.size(), suffix));
    values->push_back(std::get<1>(value));
  }
  std::vector<uint64_t> extents = cons.tensor()->rowExtents();
  uint64_t cells = 1;
  for (const uint64_t e : extents) cells *= e;
  if (cells != rows.size()) extents = {rows.size()};
  return std::make_shared<NumericMatrix>(std::move(extents), std::move(values));
}

}  // namespace

CodeNodePtr i_object_getter(CodeNodePtr node) {
  const CodeNodePtr object = node->evalChild(0);
  const std::string suffix(node->evalChildName(1));
  const CodeNode& suffixNode = *node->children[1];
  switch (object->kind()) {
    case EntryKind: {
      const EntryPtr& entry = std::get<EntryKind>(object->value);
      SuffixValue value;
      try {
        switch (entry->kind()) {
          case VarType:
            value = entry->getVar()->getSuffix(suffix);
            break;
          case ConstraintType:
            if (const Cons& cons = *entry->getCons(); cons.cellRows().size() > 1) {
              node->setNumericMatrix(cellSuffixes(cons, suffix));
              return node;
            }
            value = entry->getCons()->getSuffix(suffix);
            break;
          case ObjectiveType:
            value = entry->getObj()->getSuffix(suffix);
            break;
          default:
            node->children[0]->fail(TypeError, "unsupported type");
        }
      } catch (const ParserException&) {
        throw;
      } catch (const Exception& e) {
        if (entry->kind() == ConstraintType)
          suffixNode.fail(e.code(), withStatedName(e.message(), *entry));
        suffixNode.fail(e.code(), e.message());
      }
      setSuffixValue(*node, value);
      break;
    }
    case SymbolKind:
      setSuffixValue(*node, object->getSymbol()->getSuffix(suffix));
      break;
    case NumericMatrixKind: {
      std::vector<double> numbers;
      numericMatrixAttribute(*object->getNumericMatrix(), suffix, numbers);
      if (numbers.size() != 1) suffixNode.fail(ValueError, "unsupported suffix");
      node->setNumber(numbers[0]);
      break;
    }
    default:
      suffixNode.fail(TypeError, "code type error");
  }
  return node;
}

}  // namespace core
