#include "Core/interp/PrintInstr.h"

#include <fmt/args.h>
#include <fmt/format.h>

#include <fcntl.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/algebra/NumericMatrix.h"
#include "Core/algebra/Term.h"
#include "Core/algebra/TermMatrix.h"
#include "Core/build/MatrixOperands.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/InstrSupport.h"
#include "Core/model/Cons.h"
#include "Core/model/Suffix.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/Tuple.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

constexpr int kConstraintEntry = 11;
constexpr const char* kNotPrintable = "this type does not implement the printing operation";

// The entry's constraint, or empty when the entry holds something else.
ConsPtr constraintOf(const EntryPtr& entry) {
  return entry && entry->kind() == kConstraintEntry ? entry->getCons() : nullptr;
}

// The items of a list on standard output: elements and tuples by their
// texts, entries with their index, nested lists after ";" (not before the
// first item). Strings join their neighbours directly ("x = " then 2 gives
// "x = 2"); two other items in a row are parted by one blank, so that two
// numbers stay two numbers.
void printListItems(const List& list) {
  bool first = true;
  // Something is written, and whether its last item was a string element.
  bool written = false;
  bool afterString = false;
  const auto isString = [](const ElemPtr& e) {
    return e && (e->kind() == Elem::String || e->kind() == Elem::Name);
  };
  const auto part = [&](bool string) {
    if (written && !afterString && !string) std::cout << ' ';
    written = true;
    afterString = string;
  };
  for (const List::Item& item : list) {
    switch (item.index()) {
      case List::Elems: {
        const ElemPtr& e = std::get<List::Elems>(item);
        part(isString(e));
        std::cout << e->toString(false);
        break;
      }
      case List::Tuples:
        part(false);
        std::cout << std::get<List::Tuples>(item)->toString(0, false);
        break;
      case List::Entries:
        part(false);
        std::cout << std::get<List::Entries>(item)->toString(1);
        break;
      case List::Lists:
        if (!first) std::cout << ';';
        written = true;
        afterString = false;
        std::cout << std::get<List::Lists>(item)->toString(false);
        break;
      default:
        break;
    }
    first = false;
  }
}

// The output file of a print statement's suffix node.
struct OutputFile {
  std::string name;
  std::ostream* out;
};

// Reads the mode and the file name of the output suffix node, then opens
// (or finds) the stream.
OutputFile suffixFile(CodeNode& node, int32_t suffixChild) {
  const CodeNodePtr& suffix = node.children.at(suffixChild);
  if (!suffix) node.fail(LogicError, "print without output file");
  const std::string mode = suffix->evalChildString(1);
  const CodeNodePtr name = suffix->evalChild(0);
  if (name->kind() != StringKind) node.fail(TypeError, "invalid output file name");
  OutputFile file{std::get<StringKind>(name->value), nullptr};
  file.out = &openOutputFile(workspaceOf(node), file.name, mode);
  return file;
}

// Writes the line end and flushes; a stream that failed (a full disk)
// raises IOWriteError.
void endFileLine(const OutputFile& file) {
  *file.out << '\n';
  file.out->flush();
  if (!*file.out) throw Exception(IOWriteError, "failed to write " + file.name);
}

// How the fields of a format use count arguments: the number of the first
// argument no field refers to (count when every one is used) and the
// number, from 1, of the first field that refers to an argument beyond them
// (0 when none does). The format is one the formatting library has taken:
// "{{" and "}}" are braces; a field is "{", an optional argument number, an
// optional ":" and specification, "}"; a specification may hold fields of
// its own (a width or precision "{}"). Fields without a number take the
// arguments in order, the field's own before those of its specification.
struct FieldUse {
  std::size_t unused = 0;
  std::size_t fieldWithoutArgument = 0;
};

FieldUse fieldUse(std::string_view format, std::size_t count) {
  std::vector<bool> used(count, false);
  FieldUse use;
  std::size_t next = 0;
  std::size_t field = 0;
  std::size_t i = 0;
  // Reads the argument of the field whose "{" is just before i.
  const auto argument = [&] {
    ++field;
    std::size_t id = 0;
    bool numbered = false;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      id = id * 10 + static_cast<std::size_t>(format[i++] - '0');
      numbered = true;
      if (id > count) id = count;
    }
    if (!numbered) id = next++;
    if (id < count) {
      used[id] = true;
    } else if (use.fieldWithoutArgument == 0) {
      use.fieldWithoutArgument = field;
    }
  };
  while (i < format.size()) {
    const char c = format[i++];
    if (c == '}' || (c == '{' && i < format.size() && format[i] == '{')) {
      if (c == '{' || (i < format.size() && format[i] == '}')) ++i;
      continue;
    }
    if (c != '{') continue;
    argument();
    // The rest of the field: its specification, with the fields within.
    while (i < format.size() && format[i] != '}') {
      if (format[i++] == '{') {
        argument();
        while (i < format.size() && format[i] != '}') ++i;
        if (i < format.size()) ++i;
      }
    }
    if (i < format.size()) ++i;
  }
  use.unused = count;
  for (std::size_t k = 0; k < count; ++k) {
    if (!used[k]) {
      use.unused = k;
      break;
    }
  }
  return use;
}

// Formats the printable objects of child 1 by the format string of child
// 0; a format that does not fit its arguments, or leaves one of them
// unused, raises ValueError at the node. toFile chooses the texts of sets,
// symbols and matrices.
std::string formatObjects(CodeNode& node, bool toFile) {
  const std::string& format = std::get<StringKind>(node.children.at(0)->value);
  const auto objects = std::dynamic_pointer_cast<ArgumentList>(node.children.at(1)->hir);
  if (!objects) node.fail(LogicError, "formatted print without objects");
  const int32_t setMode = toFile ? 1 : 2;
  fmt::dynamic_format_arg_store<fmt::format_context> args;
  for (const std::shared_ptr<HIRNode>& object : *objects) {
    if (!object || !object->node) node.fail(LogicError, "formatted print of an empty object");
    const CodeNodePtr value = object->node->eval();
    switch (value->kind()) {
      case NumberKind: {
        const double x = std::get<NumberKind>(value->value);
        constexpr double kLargest = std::numeric_limits<double>::max();
        if (std::fabs(x - kLargest) < 1e-15) {
          args.push_back(std::string("inf"));
        } else if (std::fabs(x + kLargest) < 1e-15) {
          args.push_back(std::string("-inf"));
        } else {
          args.push_back(x);
        }
        break;
      }
      case StringKind:
        args.push_back(std::get<StringKind>(value->value));
        break;
      case NameKind:
        args.push_back(std::string(std::get<NameKind>(value->value)));
        break;
      case TupleKind:
        args.push_back(std::get<TupleKind>(value->value)->toString(0, false));
        break;
      case SetKind:
        args.push_back(std::get<SetKind>(value->value)->toString(setMode));
        break;
      case TermKind:
        args.push_back(std::get<TermKind>(value->value)->toString());
        break;
      case BoolKind:
        args.push_back(std::string(std::get<BoolKind>(value->value) ? "true" : "false"));
        break;
      case SymbolKind:
        args.push_back(std::get<SymbolKind>(value->value)->toString(setMode));
        break;
      case TermMatrixKind: {
        const TermMatrixPtr& m = std::get<TermMatrixKind>(value->value);
        if (toFile) {
          args.push_back(std::string("[Noneprintable Object]"));
        } else if (m->cells.size() == 1 && m->cells[0] && m->cells[0]->numMonos() == 0) {
          args.push_back(m->cells[0]->constant());
        } else {
          args.push_back(m->toString());
        }
        break;
      }
      case NumericMatrixKind: {
        const NumericMatrixPtr& m = std::get<NumericMatrixKind>(value->value);
        if (toFile) {
          args.push_back(std::string("[Noneprintable Object]"));
        } else if (m->values && m->values->size() == 1) {
          args.push_back(m->values->front());
        } else {
          args.push_back(matrixToString(*m));
        }
        break;
      }
      default:
        args.push_back(std::string("[Noneprintable Object]"));
        break;
    }
  }
  const std::size_t count = objects->size();
  std::string text;
  try {
    text = fmt::vformat(format, args);
  } catch (const fmt::format_error& e) {
    const std::size_t field = fieldUse(format, count).fieldWithoutArgument;
    if (field > 0)
      node.fail(ValueError, fmt::format("the format \"{}\" has no argument for field {} ({} {} "
                                        "after %)",
                                        format, field, count, count == 1 ? "argument" : "arguments"));
    node.fail(ValueError, fmt::format("the format \"{}\" is not a valid format: {}", format, e.what()));
  }
  const std::size_t unused = fieldUse(format, count).unused;
  if (unused < count)
    node.fail(ValueError, fmt::format("the format \"{}\" has no field for argument {} of {} "
                                      "(a field is written {{}})",
                                      format, unused + 1, count));
  return text;
}

}  // namespace

std::ostream& openOutputFile(Workspace& workspace, const std::string& name, const std::string& mode) {
  auto& files = workspace.outputFiles();
  if (auto it = files.find(name); it != files.end()) return it->second;
  int flags;
  if (mode == "w") {
    flags = O_TRUNC;
  } else if (mode == "a") {
    flags = O_APPEND;
  } else {
    throw std::runtime_error("undefined mode " + mode);
  }
  const int fd = openForWriting(name, flags, workspace.readFiles());
  if (fd < 0) throw Exception(IOWriteError, "failed to open " + name);
  return files.try_emplace(name, fd, name).first->second;
}

CodeNodePtr i_print(CodeNodePtr node) {
  const CodeNodePtr value = node->evalChild(0);
  switch (value->kind()) {
    case TupleKind:
      std::cout << std::get<TupleKind>(value->value)->toString(1, false);
      break;
    case SetKind:
      std::cout << std::get<SetKind>(value->value)->toString(1) << std::endl;
      break;
    case TermKind:
      std::cout << std::get<TermKind>(value->value)->toString();
      break;
    case EntryKind: {
      const ConsPtr cons = constraintOf(std::get<EntryKind>(value->value));
      if (!cons) node->fail(NotImplementedError, kNotPrintable);
      std::cout << cons->toString() << std::endl;
      break;
    }
    case BoolKind:
      std::cout << fmt::format("{}\n", std::get<BoolKind>(value->value));
      break;
    case ListKind:
      printListItems(*std::get<ListKind>(value->value));
      std::cout << std::endl;
      break;
    case SymbolKind:
      std::cout << std::get<SymbolKind>(value->value)->toString(1) << std::endl;
      break;
    case TermMatrixKind:
      std::cout << std::get<TermMatrixKind>(value->value)->toString() << std::endl;
      break;
    case NumericMatrixKind:
      std::cout << matrixToString(*std::get<NumericMatrixKind>(value->value)) << std::endl;
      break;
    default:
      node->fail(NotImplementedError, kNotPrintable);
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_writefile(CodeNodePtr node) {
  const CodeNodePtr value = node->evalChild(0);
  const OutputFile file = suffixFile(*node, 1);
  std::ostream& out = *file.out;
  switch (value->kind()) {
    case TupleKind:
      out << std::get<TupleKind>(value->value)->toString(1, false);
      break;
    case SetKind:
      out << std::get<SetKind>(value->value)->toString(1);
      break;
    case TermKind:
      out << std::get<TermKind>(value->value)->toString();
      break;
    case EntryKind: {
      const ConsPtr cons = constraintOf(std::get<EntryKind>(value->value));
      if (!cons) node->fail(TypeError, "invalid printable object");
      out << cons->toString();
      break;
    }
    case BoolKind:
      out << std::get<BoolKind>(value->value);
      break;
    case ListKind:
      for (const List::Item& item : *std::get<ListKind>(value->value)) {
        if (item.index() != List::Elems) break;
        out << std::get<List::Elems>(item)->toString(false);
      }
      break;
    case SymbolKind:
      out << std::get<SymbolKind>(value->value)->toString(1);
      break;
    default:
      node->children[0]->fail(TypeError, "unsupported type");
  }
  endFileLine(file);
  node->setVoid();
  return node;
}

CodeNodePtr i_fprint(CodeNodePtr node) {
  std::cout << formatObjects(*node, false) << '\n';
  node->setVoid();
  return node;
}

CodeNodePtr i_writefile_format(CodeNodePtr node) {
  // The file is opened (and, for ":", emptied) before any object is
  // evaluated.
  const OutputFile file = suffixFile(*node, 2);
  *file.out << formatObjects(*node, true);
  endFileLine(file);
  node->setVoid();
  return node;
}

CodeNodePtr i_expand(CodeNodePtr node) {
  const CodeNodePtr value = node->evalChild(0);
  switch (value->kind()) {
    case ListKind: {
      TermMatrixPtr m;
      atNode(*node, [&] { m = toMatrixOperand(*value); });
      if (!m) node->fail(TypeError, "unsupported type");
      std::cout << m->toString() << '\n';
      break;
    }
    case TermKind:
      std::cout << std::get<TermKind>(value->value)->toStringLimited() << '\n';
      break;
    case TermMatrixKind:
      std::cout << std::get<TermMatrixKind>(value->value)->toString() << '\n';
      break;
    case NumericMatrixKind:
      std::cout << matrixToString(*std::get<NumericMatrixKind>(value->value)) << '\n';
      break;
    default:
      node->fail(ShapeError,
                 fmt::format("`expand` shows an expression of variables or a matrix, not a {}; "
                             "`print` shows other values",
                             value->kindName(true, 0)));
  }
  node->setVoid();
  return node;
}

CodeNodePtr i_check(CodeNodePtr node) {
  if (!node->evalChildBool(0)) node->fail(ValueError, "check failed!");
  node->setVoid();
  return node;
}

// The members of the irreducible infeasible set the last solve computed, by
// the names the model text gives them, one a line; an error when it
// computed none.
CodeNodePtr i_print_iis(CodeNodePtr node) {
  bool computed = false;
  std::string members;
  for (const auto& [name, symbol] : workspaceOf(*node).symbols().symbols()) {
    const int32_t type = symbol->type();
    // The built-in symbols (_con, _var) hold the same entries again.
    if (name.starts_with('_') || (type != ConstraintType && type != VarType && type != VarSolvedType))
      continue;
    for (const EntryPtr& entry : symbol->entries()) {
      int32_t code = kNoIis;
      if (entry->kind() == ConstraintType && entry->getCons()) code = entry->getCons()->iis();
      if (entry->kind() == VarType && entry->getVar()) code = entry->getVar()->iis();
      if (code == kNoIis) continue;
      computed = true;
      if (code == 0) continue;
      const TuplePtr& index = entry->index();
      members += "    " + name + (index && index->size() > 0 ? index->toString(1, true) : "") + '\n';
    }
  }
  if (!computed)
    node->fail(ValueError, "print Iis: the last solve computed no irreducible infeasible set");
  std::cout << "Irreducible infeasible set:\n" << members;
  node->setVoid();
  return node;
}

CodeNodePtr i_stmt_call(CodeNodePtr node) {
  node->evalChild(0);
  return node;
}

}  // namespace core
