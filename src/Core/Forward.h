/*
 * Names these core types without defining them, and gives shared_ptr aliases for many of them. A
 * std::shared_ptr of a type that is only declared can be held, copied, compared and passed along.
 * Making the object or reaching its members still needs the type's full definition.
 */
#pragma once
// Forward declarations of the value, algebra and model classes, so headers
// that only pass shared pointers around need not include each other.
#include <memory>

namespace core {

// Only names are given, so nothing here says which class derives from which. Code that constructs
// or dereferences one of these types, or converts a pointer to one into a pointer to its base,
// must include the header that defines it.
class Exception;
class Elem;
class Tuple;
class HashIndex;
class LocalManager;
class LocalScope;
struct LocalBinding;
class Define;
class DefineManager;
class Set;
class SetHead;
class SetIterator;
class SetEmpty;
class SetPseudo;
class SetList;
class SetRange;
class SetProd;
class SetMulti;
class Entry;
class Symbol;
class SymbolRegistry;
class SymbolTable;
class List;
class Indexable;
struct EntryHeap;
class Mono;
class Term;
class Shape;
class TermMatrix;
class NumericMatrix;
class TensorModel;
class ParamBase;
class NDBase;
class NDVar;
class NDMono;
class NDExpr;
class NDObj;
class NDCon;
class TensorToScalar;
class Var;
class Cons;
class Obj;
class SOSet;
class VarSet;
class Nonzero;
class NonzeroObj;
struct Bound;
struct QuadTerm;
class ModelStore;
class CodeNode;
class ConnameManager;
class ConnameScope;
class BaseParser;
class Workspace;

using ElemPtr = std::shared_ptr<Elem>;
using TuplePtr = std::shared_ptr<Tuple>;
using EntryPtr = std::shared_ptr<Entry>;
using SymbolPtr = std::shared_ptr<Symbol>;
using TermPtr = std::shared_ptr<Term>;
using MonoPtr = std::shared_ptr<Mono>;
using ShapePtr = std::shared_ptr<Shape>;
using TermMatrixPtr = std::shared_ptr<TermMatrix>;
using NumericMatrixPtr = std::shared_ptr<NumericMatrix>;
using SetPtr = std::shared_ptr<Set>;
using ListPtr = std::shared_ptr<List>;
using VarPtr = std::shared_ptr<Var>;
using ConsPtr = std::shared_ptr<Cons>;
using ObjPtr = std::shared_ptr<Obj>;
using SOSetPtr = std::shared_ptr<SOSet>;
using VarSetPtr = std::shared_ptr<VarSet>;
using NDVarPtr = std::shared_ptr<NDVar>;
using NDMonoPtr = std::shared_ptr<NDMono>;
using NDExprPtr = std::shared_ptr<NDExpr>;
using NDObjPtr = std::shared_ptr<NDObj>;
using NDConPtr = std::shared_ptr<NDCon>;
using CodeNodePtr = std::shared_ptr<CodeNode>;

}  // namespace core
