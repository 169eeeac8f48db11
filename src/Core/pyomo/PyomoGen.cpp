/*
 * Translates the statement trees of the model language into the lines of a Pyomo script, one entry
 * per statement. translate tries the emitters for sets, parameters, variables, objectives and
 * constraint lists in turn; each tests the root's handler and returns empty for any other. Each
 * emitter builds its text from recursive-descent functions for number, term and set expressions,
 * which throw Untranslated for any form without a Pyomo equivalent. While an expression is
 * translated, localNames_ gathers the loop indices it reads, and the emitter then checks them with
 * requireBound against the names bound where the text runs. commit appends a finished entry after
 * the helper definitions it first needs, and output writes the header, the entries and the footer.
 */
#include "Core/pyomo/PyomoGen.h"

#include <fmt/format.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <iostream>

#include "Core/build/ConsInstr.h"
#include "Core/build/TermInstr.h"
#include "Core/build/ArithInstr.h"
#include "Core/build/FunctionInstr.h"
#include "Core/build/LogicalConsInstr.h"
#include "Core/build/MatrixInstr.h"
#include "Core/data/DataFrameInstr.h"
#include "Core/data/ParamDecl.h"
#include "Core/data/ReadInstr.h"
#include "Core/data/SetDecl.h"
#include "Core/data/VarDecl.h"
#include "Core/front/BaseParser.h"
#include "Core/front/HIRNode.h"
#include "Core/interp/ConnameManager.h"
#include "Core/model/Bound.h"
#include "Core/interp/CodeNode.h"
#include "Core/interp/ConstCallInstr.h"
#include "Core/interp/ControlInstr.h"
#include "Core/interp/DefineInstr.h"
#include "Core/interp/DerefInstr.h"
#include "Core/interp/InstructionNames.h"
#include "Core/interp/LogicInstr.h"
#include "Core/interp/LoopInstr.h"
#include "Core/interp/PrintInstr.h"
#include "Core/interp/SetInstr.h"
#include "Core/interp/Stmt.h"
#include "Core/interp/TupleInstr.h"
#include "Core/values/CLocale.h"
#include "Core/values/Elem.h"
#include "Core/values/Set.h"
#include "Core/values/Tuple.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "workspace/CommandInstr.h"
#include "workspace/lineedit/CharWidth.h"

namespace core {

namespace {

using Untranslated = PyomoGen::Untranslated;

// Null-safe: a missing child matches no handler.
bool is(const CodeNodePtr& node, CodeNode::Handler handler) {
  return node && node->handler() == handler;
}

// Child i; std::out_of_range when there is none, Untranslated for an empty
// pointer.
const CodeNodePtr& child(const CodeNodePtr& node, std::size_t i) {
  // vector::at throws std::out_of_range for a missing index, which translate reports as an
  // unreadable tree.
  const CodeNodePtr& c = node->children.at(i);
  if (!c) throw Untranslated("incomplete statement tree");
  return c;
}

const CodeNodePtr& child(const CodeNode* node, std::size_t i) {
  const CodeNodePtr& c = node->children.at(i);
  if (!c) throw Untranslated("incomplete statement tree");
  return c;
}

// Words for the nodes of some handlers.
struct HandlerWords {
  // handler is the node kind to match; words is the text that names it in a message or statement.
  CodeNode::Handler handler;
  const char* words;
};

// The words of the node's handler in the table; null for another handler.
template <std::size_t N>
const char* wordsFor(const CodeNode* node, const HandlerWords (&table)[N]) {
  // The first entry with the node's handler wins; a null node matches none.
  for (const HandlerWords& entry : table)
    if (node && node->handler() == entry.handler) return entry.words;
  return nullptr;
}

// What an operand is, in the words of model text.
std::string operandWords(const CodeNodePtr& node) {
  // This table is checked before the fallbacks below, so these handlers get their own words:
  // i_expr_mod reads "`mod`", never "the function `mod`".
  static const HandlerWords kinds[] = {
      {i_expr_mod, "`mod`"},
      {i_expr_intdiv, "`div`"},
      {i_expr_sum, "a `sum` computed into a number"},
      {i_expr_prod, "`prod`"},
      {i_expr_max, "`max` over an index set"},
      {i_expr_min, "`min` over an index set"},
      {i_expr_sglmax, "`max`"},
      {i_expr_sglmin, "`min`"},
      {i_expr_max2, "`max`"},
      {i_expr_min2, "`min`"},
      {i_expr_pow, "a power"},
      {i_expr_if_else, "`if ... then ... else` in an expression"},
      {i_expr_card, "`card`"},
      {i_expr_ord, "`ord`"},
      {i_term_power, "a power of a variable"},
      {i_vexpr_fun, "a function of a variable"},
      {i_vabs, "`abs` of a variable"},
      {i_term_norm1, "a norm"},
      {i_term_norm2, "a norm"},
      {i_term_matrix_sum, "a matrix sum"},
      {i_term_transpose, "a transposed matrix"},
      {i_term_emul, "an elementwise product"},
      {i_tensor_access, "a matrix element"},
      {i_tensor_sum, "a matrix sum"},
      {i_set_union2, "`union` over an index set"},
      {i_set_inter2, "`inter` over an index set"},
      {i_set_idxset, "a set of the members an index set selects"},
      {i_set_proj, "`proj`"},
      {i_set_argmin, "`argmin`"},
      {i_set_argmax, "`argmax`"},
      {i_set_indexset, "`indexset`"},
      {i_set_new_tuple, "a set of tuples written in braces"},
      {i_define_deref, "a call of a `def`"},
      {i_object_deref, "a constraint or an objective in an expression"},
      {i_object_getter, "a suffix such as `.val` or `.ub`"},
      {i_vif, "`if` in a relation"},
      {i_vif_else, "`if` in a relation"},
      {i_read, "`read`"},
      {i_cexpr_eval, "a call of a function"},
      {i_matrix_new, "a matrix"},
  };
  if (const char* words = wordsFor(node.get(), kinds)) return words;
  if (node && node->kind() == BoundKind) return "a bound of this kind";
  if (node) {
    // The built-in functions of numbers: i_expr_NAME is the function NAME.
    const char* name = instructionName(node->handler());
    // A null name becomes an empty view and matches no prefix.
    const std::string_view text = name ? name : "";
    // Cutting the 7-character prefix "i_expr_" leaves the function's name.
    if (text.starts_with("i_expr_")) return fmt::format("the function `{}`", text.substr(7));
  }
  return "an operand of this form";
}

// [[noreturn]] lets the many callers that end in refuse(...) go without a return value after the
// call.
[[noreturn]] void refuse(const CodeNodePtr& node) {
  throw Untranslated(fmt::format("{} has no Pyomo form", operandWords(node)));
}

// Number operators that atomText wraps in parentheses and hands back to exprText; atomText refuses
// any other operation there.
bool isNumberLevel(const CodeNodePtr& node) {
  for (CodeNode::Handler h : {i_expr_add, i_expr_sub, i_expr_mul, i_expr_div, i_expr_mod,
                              i_expr_intdiv, i_expr_neg, i_expr_sum, i_expr_max, i_expr_sglmin,
                              i_expr_sglmax})
    if (is(node, h)) return true;
  return false;
}

// The same test for termAtomText: term nodes that termText translates again inside parentheses.
bool isTermLevel(const CodeNodePtr& node) {
  for (CodeNode::Handler h : {i_term_add, i_term_sub, i_term_expr, i_vexpr_fun, i_vabs,
                              i_constraint_list, i_term_mul, i_term_div, i_term_frac,
                              i_term_coeff, i_term_neg, i_term_sum, i_term_power})
    if (is(node, h)) return true;
  return false;
}

// The same test for setAtomText. i_set_union2 and i_set_inter2 pass here but are refused one level
// down, in setIndexedUnionText and setProductText.
bool isSetLevel(const CodeNodePtr& node) {
  for (CodeNode::Handler h : {i_set_union, i_set_sdiff, i_set_minus, i_set_inter, i_set_union2,
                              i_set_cross, i_set_inter2})
    if (is(node, h)) return true;
  return false;
}

// The keyword of a statement as model text writes it; empty for a statement
// of no keyword.
const char* statementWord(const CodeNode* root) {
  // i_read counts as a param statement. A statement with none of these handlers gets no keyword.
  static const HandlerWords kinds[] = {
      {i_newsym_set1, "set"},         {i_newsym_set2, "set"},
      {i_newsym_set_partition, "set"}, {i_newsym_para1, "param"},
      {i_newsym_para2, "param"},      {i_newsym_parm_bylist, "param"},
      {i_newsym_parm_group, "param"}, {i_newsym_parm_table, "param"},
      {i_newsym_parm_df, "param"},    {i_read, "param"},
      {i_newsym_var, "var"},          {i_newsym_mulval_var, "var"},
      {i_newsym_ndvar, "var"},        {i_object_min, "minimize"},
      {i_object_max, "maximize"},     {i_subto, "subto"},
      {i_sos, "sos"},                 {i_forall, "forall"},
      {i_while, "while"},             {i_control_if, "if"},
  };
  const char* word = wordsFor(root, kinds);
  return word ? word : "";
}

// Model statements that no emitter translates; what they are, for the
// reason of their untranslated entry.
const char* untranslatedStatement(const CodeNodePtr& root) {
  static const HandlerWords kinds[] = {
      {i_sos, "a special ordered set"},
      {i_newsym_mulval_var, "a variable of several values"},
      {i_newsym_ndvar, "a matrix variable"},
      {i_newsym_parm_bylist, "a parameter list"},
      {i_newsym_parm_group, "a parameter group"},
      {i_newsym_parm_table, "a parameter table"},
      {i_newsym_parm_df, "a data frame"},
      {i_newsym_set_partition, "a set partition"},
      {i_newsym_set2, "an indexed set without index set"},
      {i_read, "a `read`"},
  };
  // Null for every other handler, which the emitters or firstModelStatement then judge.
  return wordsFor(root.get(), kinds);
}

// Statements that neither state nor change what the script states: prints,
// commands, checks, defines (whose calls the script refuses) and
// assignments of named values (which the script reads where they are used).
bool isNeutral(const CodeNode* node) {
  // A missing child counts as neutral, so the walk below skips it.
  if (!node) return true;
  for (CodeNode::Handler h :
       {i_print, i_fprint, i_writefile, i_writefile_format, i_assign, i_break, i_continue, i_nop,
        i_command, i_check, i_expand, i_print_iis, i_newdef})
    if (node->handler() == h) return true;
  return false;
}

// The first statement of a loop, a condition or a block of statements (at
// any depth) that is not neutral; null when there is none. The root itself
// when it is no such statement and is not neutral.
const CodeNode* firstModelStatement(const CodeNode* root) {
  // An explicit stack keeps long or deeply nested blocks from deepening the C++ stack.
  std::vector<const CodeNode*> pending{root};
  while (!pending.empty()) {
    const CodeNode* node = pending.back();
    pending.pop_back();
    if (isNeutral(node)) continue;
    const auto h = node->handler();
    std::vector<const CodeNode*> inner;
    if (h == i_block) {
      // A block keeps its statements as a StatementList in the HIR of child 0. When that list
      // cannot be read, the block itself is the answer.
      const CodeNode* carrier = node->children.empty() ? nullptr : node->children[0].get();
      const auto* list = carrier ? dynamic_cast<const StatementList*>(carrier->hir.get()) : nullptr;
      if (!list) return node;
      for (const CodeNodePtr& statement : *list) inner.push_back(statement.get());
    } else if (h == i_forall || h == i_while) {
      // Loops hold their body as child 1; the index set or condition in child 0 is no statement.
      if (node->children.size() < 2) return node;
      inner.push_back(node->children[1].get());
    } else if (h == i_control_if) {
      if (node->children.size() < 3) return node;
      // An if contributes both branches, children 1 and 2, with the then branch first.
      inner.push_back(node->children[1].get());
      inner.push_back(node->children[2].get());
    } else {
      return node;
    }
    // Depth first, in source order.
    pending.insert(pending.end(), inner.rbegin(), inner.rend());
  }
  return nullptr;
}

// Why a statement that no emitter translates has no place in the script;
// empty for a neutral statement or a loop, condition or block of neutral
// statements.
std::string untranslatedReason(const CodeNodePtr& root) {
  // Statements in the table get their own words. Others are judged by the first statement inside
  // them that states something.
  if (const char* what = untranslatedStatement(root))
    return fmt::format("{} has no Pyomo form", what);
  const CodeNode* inner = firstModelStatement(root.get());
  // The statement holds only neutral statements: it adds nothing and is no failure.
  if (!inner) return std::string();
  const std::string_view outer = statementWord(root.get());
  const std::string_view word = statementWord(inner);
  // A model statement inside a loop or condition, such as a subto inside a forall, gives "`subto`
  // inside `forall`: statements in loops and conditions have no Pyomo form".
  if (inner != root.get() && !outer.empty()) {
    return fmt::format("{} inside `{}`: statements in loops and conditions have no Pyomo form",
                       word.empty() ? std::string("a statement")
                                    : fmt::format("`{}`", word),
                       outer);
  }
  // Here the root itself is the model statement, in a form its emitter returned empty for.
  if (!word.empty()) return fmt::format("this form of `{}` has no Pyomo form", word);
  return "this statement has no Pyomo form";
}

// The levels of a list that grows to the left (an element list, an entry
// list, a table body), in source order: the first level runs first, every
// further one more and holds the list so far as child 0. Walked without
// recursion, since data lists can be long.
std::vector<const CodeNode*> listLevels(const CodeNodePtr& node, CodeNode::Handler first,
                                        CodeNode::Handler more) {
  // Example: the list 1, 2, 3 nests as add(add(new(1), 2), 3). The loop collects the two add
  // levels from the outside in and stops at new, and the reverse yields new(1), add 2, add 3.
  std::vector<const CodeNode*> levels;
  const CodeNodePtr* at = &node;
  while (is(*at, more)) {
    levels.push_back(at->get());
    at = &child(*at, 0);
  }
  // The innermost level must carry the first handler; any other node there is refused.
  if (!is(*at, first)) refuse(*at);
  levels.push_back(at->get());
  std::reverse(levels.begin(), levels.end());
  return levels;
}

// A left-leaning chain of binary operators (a - b + c), walked without
// recursion: the leftmost operand and each operator with its right operand.
struct Chain {
  // first points at the leftmost operand. rest pairs each operator's Python text with its right
  // operand. Both point into the tree, which must outlive the Chain.
  const CodeNodePtr* first = nullptr;
  std::vector<std::pair<const char*, const CodeNodePtr*>> rest;
};

template <std::size_t N>
Chain operatorChain(const CodeNodePtr& node,
                    const std::pair<CodeNode::Handler, const char*> (&operators)[N]) {
  // Example: a - b + c arrives as add(sub(a, b), c). Each pass takes the right operand from child
  // 1 and descends into child 0, giving (" + ", c) and (" - ", b) with first = a; the reverse
  // restores source order.
  Chain chain;
  const CodeNodePtr* at = &node;
  // The loop ends once a pass finds no operator of the table at the current node.
  for (bool more = true; more;) {
    more = false;
    for (const auto& [handler, op] : operators) {
      if (!is(*at, handler)) continue;
      chain.rest.emplace_back(op, &child(*at, 1));
      at = &child(*at, 0);
      more = true;
      break;
    }
  }
  chain.first = at;
  std::reverse(chain.rest.begin(), chain.rest.end());
  return chain;
}

std::string declaredName(const CodeNodePtr& root) {
  // Declared names become attributes of the model, so pythonName checks them against Pyomo's model
  // attributes rather than the names reserved for loop locals.
  return PyomoGen::pythonName(root->evalChildName(0), false);
}

// Exact is a string literal of the same text. Display is a literal for messages that escapes bytes
// that are no UTF-8. Comment is the bare text of a comment line.
enum class Quoting { Exact, Display, Comment };

// A Python string literal in double quotes, or with Comment the text of a
// comment line. A byte that begins no UTF-8 character is refused when Exact
// (Python text has no such byte) and written as the character of the same
// number otherwise; characters that change the layout of a line are
// escaped, in a comment written as escapes.
std::string quoted(std::string_view text, Quoting how) {
  const bool exact = how == Quoting::Exact;
  const bool comment = how == Quoting::Comment;
  std::string out = comment ? "" : "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto u = static_cast<unsigned char>(c);
    // Bytes of 0x80 and up begin a multibyte character. A valid printable character is copied
    // whole; one that changes the layout or is a control character becomes a \U escape, which
    // Python reads with exactly eight hex digits.
    if (u >= 0x80) {
      const lineedit::Utf8Char character = lineedit::decodeUtf8(text, at);
      if (character.valid && !lineedit::changesLayout(character.code) &&
          !lineedit::isControl(character.code)) {
        out.append(text, at, character.length);
      } else if (character.valid) {
        out += fmt::format("\\U{:08x}", static_cast<uint32_t>(character.code));
      } else if (exact) {
        throw Untranslated(fmt::format(
            "the byte 0x{:02x} of a text is no UTF-8, and a Python text cannot hold it", u));
      } else {
        out += fmt::format("\\x{:02x}", u);
      }
      at += character.valid ? character.length : 1;
      continue;
    }
    // A comment needs no escapes for quotes, backslashes or tabs; translate later turns the tab
    // into spaces along with the rest of the entry.
    if (comment && (c == '"' || c == '\\' || c == '\t')) {
      out += c;
      ++at;
      continue;
    }
    // In a string a tab is escaped, so translate's tab-to-spaces replacement, meant for
    // indentation, leaves the string's text unchanged. Newlines and carriage returns are escaped
    // in comments too, which keeps each comment on one line.
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        // Other control characters and DEL become \x escapes; byte 7, for example, becomes \x07.
        if (u < 0x20 || u == 0x7f) {
          out += fmt::format("\\x{:02x}", u);
        } else {
          out += c;
        }
    }
    ++at;
  }
  if (!comment) out += '"';
  return out;
}

// The text of the source line of the statement from its first column.
std::string sourceLine(const CodeNodePtr& root, const SourcePosition& begin) {
  if (!root || !root->statement) return std::string();
  const Stmt& chunk = *root->statement;
  const std::string& text = chunk.text();
  std::size_t at = 0;
  for (int line = chunk.firstLine(); line < begin.line && at != std::string::npos; ++line) {
    at = text.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at > text.size()) return std::string();
  std::size_t end = text.find('\n', at);
  std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  // Columns count from 1, and a column of 0 or less keeps the whole line; a column at or past the
  // line's end leaves the line whole as well.
  const std::size_t column = static_cast<std::size_t>(std::max(1, begin.column)) - 1;
  if (column < line.size()) line.erase(0, column);
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.pop_back();
  // A comment line of valid UTF-8 without control characters: the script
  // must compile whatever the statement holds.
  return quoted(line, Quoting::Comment);
}

}  // namespace

// ---- Frame ----

std::optional<PyomoGen::Entry> PyomoGen::translate(const CodeNodePtr& root,
                                                   const SourcePosition& begin) {
  // One generator translates statement after statement, so the state left by the previous
  // statement, even a failed one, is cleared first.
  pendingPrintNames_.clear();
  pendingHelpers_ = 0;
  localNames_.clear();
  depth_ = 0;
  std::string text;
  std::string reason;
  try {
    text = emit(root);
    // An empty text without an exception means that no emitter took the root. The root is then
    // either neutral, which gives no entry, or a form that has no translation.
    if (text.empty()) reason = untranslatedReason(root);
  } catch (const Untranslated& e) {
    reason = e.what();
  } catch (const std::exception&) {
    reason = "statement tree not readable";
  }
  Entry entry;
  if (!reason.empty()) {
    // The position's own file name comes first, then the statement's, then a placeholder.
    const std::string file = begin.filename ? *begin.filename
                             : root && root->statement ? root->statement->filename()
                                                       : std::string("<unknown>");
    const std::string message = fmt::format("no Pyomo translation for the statement at {}:{} ({})",
                                            file, begin.line, reason);
    std::cerr << "Warning: " << message << '\n';
    // The failed statement becomes its source line as a comment followed by a raise, so the script
    // runs up to that point and then stops with the warning's message. Unlike stringLiteral,
    // displayLiteral escapes rather than refuses bytes in the message that are no UTF-8.
    entry.text = "# untranslated: " + sourceLine(root, begin) + "\nraise NotImplementedError(" +
                 displayLiteral(message) + ")";
  } else if (text.empty()) {
    return std::nullopt;
  } else {
    entry.text = std::move(text);
    entry.printNames = std::move(pendingPrintNames_);
    entry.helpers = pendingHelpers_;
  }
  // On the failure path this drops names that a partly translated variable left, so the footer
  // prints only variables the script declares.
  pendingPrintNames_.clear();
  // The templates indent with tabs; the finished script indents with four spaces.
  replaceAll(entry.text, "\t", "    ");
  return entry;
}

std::string PyomoGen::emit(const CodeNodePtr& root) {
  // The order is fixed, and every emitter runs until one returns text. The emitters take different
  // handlers, so at most one of them produces text.
  std::string text = emitSet(root);
  if (text.empty()) text = emitParam(root);
  if (text.empty()) text = emitVar(root);
  if (text.empty()) text = emitObjective(root);
  if (text.empty()) text = emitConstraint(root);
  return text;
}

namespace {

// The functions of the script's own that entries call, defined before the
// first entry that calls them.
struct Helper {
  // bit is the helper's flag in an entry's helpers and in definedHelpers_; text is its Python
  // definition.
  unsigned bit;
  const char* text;
};

// When one entry needs both helpers, their definitions are prepended in the order of this table.
const Helper kHelpers[] = {
    {PyomoGen::kRowHelper,
     "def _qiro_row(row):\n"
     "    # Python works a row whose sums hold no variable out to True or\n"
     "    # False, which Pyomo takes as no row: one that holds is left out,\n"
     "    # one that fails makes the model infeasible.\n"
     "    if row is True:\n"
     "        return pyo.Constraint.Skip\n"
     "    if row is False:\n"
     "        return pyo.Constraint.Infeasible\n"
     "    return row\n"},
    {PyomoGen::kRangeHelper,
     "def _qiro_range(first, last, step, down):\n"
     "    # The members of first .. last by step in their order: with down, a\n"
     "    # last below first counts down, else such a range is empty.\n"
     "    first, last, step = (int(pyo.value(v)) for v in (first, last, step))\n"
     "    if down:\n"
     "        step = abs(step) or 1\n"
     "        if last < first:\n"
     "            step = -step\n"
     "    return list(range(first, last + (1 if step > 0 else -1), step))\n"},
};

}  // namespace

// definedHelpers_ limits each helper to one definition, placed before the first committed entry
// whose helpers ask for it, so the definition precedes every call in the script.
void PyomoGen::commit(Entry entry) {
  std::string definitions;
  for (const Helper& helper : kHelpers) {
    if (!(entry.helpers & helper.bit) || (definedHelpers_ & helper.bit)) continue;
    definitions += helper.text;
    definedHelpers_ |= helper.bit;
  }
  if (!definitions.empty()) entry.text = definitions + entry.text;
  lines_.push_back(std::move(entry.text));
  // These are the variables the footer prints, in commit order.
  for (std::string& name : entry.printNames) printNames_.push_back(std::move(name));
}

int PyomoGen::output(std::ostream& out) {
  out << header();
  // Each entry is flushed as it is written, so output cut short still holds every entry written
  // before.
  for (const std::string& line : lines_) {
    out << line << '\n';
    out.flush();
  }
  out << footer();
  return 0;
}

std::string PyomoGen::header() {
  // The names model, pyo and infinity come from here: entries add their components to model, and
  // numberText writes the largest double as infinity.
  return "# -*- coding: utf-8 -*-\n"
         "'''\n"
         "NOTE: this pyomo code is automatically generated form qiro source code\n"
         "   Any issue please contact qiro-maintainers@example.org\n"
         "'''\n"
         "from __future__ import division\n"
         "import  pyomo.environ as pyo\n"
         "from pyomo.opt import SolverFactory\n"
         "infinity =  float('inf')\n"
         "model =  pyo.ConcreteModel()\n";
}

std::string PyomoGen::footer() const {
  std::string text =
      "inst = model.create_instance()\n"
      "opt = SolverFactory(\"cbc\")\n"
      "result = opt.solve(inst)\n"
      "result.write()\n";
  // Every variable that committed entries declared is printed after the solve, in declaration
  // order.
  for (const std::string& name : printNames_) text += "inst." + name + ".pprint()\n";
  return text;
}

PyomoGen::Nesting::Nesting(int& depth) : depth_(depth) {
  // Long sums and lists are walked without recursion; only parentheses
  // nest the translation.
  static constexpr int kMaxNesting = 1000;
  // The limit is checked before the count rises, so a refusal leaves depth_ as it was.
  if (depth_ >= kMaxNesting) throw Untranslated("operand nested too deeply");
  ++depth_;
}

void PyomoGen::requireBound(const std::vector<std::string>& bound) const {
  // Every loop index met since localNames_ was last cleared must be in bound. With localNames_ {i,
  // j} and bound {i}, the statement fails and names j.
  for (const std::string& name : localNames_)
    if (std::find(bound.begin(), bound.end(), name) == bound.end())
      throw Untranslated(fmt::format("the index {} is not bound where the script uses it", name));
}

// ---- Text functions ----

std::string& PyomoGen::replaceAll(std::string& text, std::string_view placeholder,
                                  std::string_view value) {
  // When the placeholder does not occur, the text stays untouched. Scanning resumes after each
  // inserted value, so a value that holds the placeholder is not replaced again.
  std::size_t at = text.find(placeholder);
  if (at == std::string::npos) return text;
  std::string out;
  std::size_t from = 0;
  while (at != std::string::npos) {
    out.append(text, from, at - from);
    out += value;
    from = at + placeholder.size();
    at = text.find(placeholder, from);
  }
  out.append(text, from, std::string::npos);
  text = std::move(out);
  return text;
}

std::string& PyomoGen::replaceFirst(std::string& text, std::string_view placeholder,
                                    std::string_view value) {
  const std::size_t at = text.find(placeholder);
  // Only the first occurrence is replaced: "${a}${a}" with x gives "x${a}".
  if (at != std::string::npos) text.replace(at, placeholder.size(), value);
  return text;
}

// An empty list gives an empty string.
std::string PyomoGen::join(std::string_view separator, const std::vector<std::string>& pieces) {
  std::string out;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    if (i > 0) out += separator;
    out += pieces[i];
  }
  return out;
}

std::vector<std::string> PyomoGen::split(std::string_view text, std::string_view separator) {
  std::vector<std::string> pieces;
  std::size_t from = 0;
  // The result always has at least one piece: "i,j" gives i and j, and an empty text gives one
  // empty piece, which callers avoid by testing the pattern first.
  for (std::size_t at = text.find(separator); at != std::string_view::npos;
       at = text.find(separator, from)) {
    pieces.emplace_back(text.substr(from, at - from));
    from = at + separator.size();
  }
  pieces.emplace_back(text.substr(from));
  return pieces;
}

// Example: the pairs (1, 3) and (2, 4) give {1:3,2:4}. One pair with an empty key gives its bare
// value, as a parameter without an index set needs, and no pairs give an empty text.
std::string PyomoGen::dictLiteral(const Pairs& pairs) {
  std::string body;
  for (const auto& [key, value] : pairs) {
    if (!body.empty()) body += ',';
    if (!key.empty()) {
      // A key with a comma but no parenthesis holds a tuple's elements, so 1,2 becomes (1,2) and
      // the dictionary key is a single tuple.
      const bool wrap = key.find(',') != std::string::npos && key.find('(') == std::string::npos;
      body += wrap ? "(" + key + ")" : key;
      body += ':';
    }
    body += value;
  }
  if (pairs.empty()) return std::string();
  if (pairs.size() == 1 && pairs[0].first.empty()) return body;
  return "{" + body + "}";
}

std::string PyomoGen::elementListText(const CodeNodePtr& node) {
  std::vector<std::string> elements;
  collectElements(node, elements);
  return join(",", elements);
}

std::string PyomoGen::conditionText(const CodeNodePtr& node) {
  // Only a missing or literally true condition passes, since the index sets written here carry no
  // filter.
  if (node && !is(node, i_bool_true)) throw Untranslated("index set with a condition");
  return std::string();
}

std::string PyomoGen::numberText(double value) {
  // The largest double stands for an infinite bound, and the header defines infinity.
  if (value == DBL_MAX) return "infinity";
  if (value == -DBL_MAX) return "-infinity";
  if (!std::isfinite(value)) throw Untranslated("a number that is not finite");
  // Starts with six significant digits and adds digits until the text reads back, in the C locale,
  // as the same double. 1234567 first gives 1.23457e+06, which differs, and then 1234567 at seven
  // digits; 0.1 stops at once. Seventeen digits always suffice for a double.
  std::string text = fmt::format("{:g}", value);
  for (int digits = 7;
       strtod_l(text.c_str(), nullptr, classicLocale()) != value && digits <= 17; ++digits)
    text = fmt::format("{:.{}g}", value, digits);
  return text;
}

std::string PyomoGen::stringLiteral(std::string_view text) { return quoted(text, Quoting::Exact); }

std::string PyomoGen::displayLiteral(std::string_view text) {
  return quoted(text, Quoting::Display);
}

std::string PyomoGen::pythonName(std::string_view name, bool local) {
  // Python's keywords, which can serve neither as an attribute nor as a local name.
  static const std::string_view keywords[] = {
      "False", "None",   "True",    "and",      "as",     "assert", "async",  "await",
      "break", "class",  "continue", "def",     "del",    "elif",   "else",   "except",
      "finally", "for",  "from",    "global",   "if",     "import", "in",     "is",
      "lambda", "nonlocal", "not",  "or",       "pass",   "raise",  "return", "try",
      "while", "with",   "yield"};
  // The attributes of a Pyomo model (Pyomo 6): a component of one of these
  // names would replace or clash with the model's own.
  static const std::string_view attributes[] = {
      "Skip", "activate", "active", "active_blocks", "active_component_data",
      "active_components", "add_component", "all_blocks", "all_component_data",
      "all_components", "block_data_objects", "clear", "clear_suffix_value", "clone", "cname",
      "collect_ctypes", "component", "component_data_iterindex", "component_data_objects",
      "component_map", "component_objects", "compute_statistics", "config", "construct",
      "contains_component", "create_instance", "ctype", "deactivate", "del_component", "dim",
      "display", "doc", "find_component", "fix_all_vars", "get_suffix_value", "getname",
      "id_index_map", "index", "index_set", "is_component_type", "is_constructed",
      "is_expression_type", "is_indexed", "is_logical_type", "is_named_expression_type",
      "is_numeric_type", "is_parameter_type", "is_reference", "is_variable_type", "items",
      "iteritems", "iterkeys", "itervalues", "keys", "load", "local_name", "model", "name",
      "nconstraints", "nobjectives", "nvariables", "parent_block", "parent_component",
      "pprint", "preprocess", "private_data", "reclassify_component_type", "reconstruct",
      "register_private_data_initializer", "root_block", "set_suffix_value", "set_value",
      "solutions", "statistics", "to_dense_data", "transfer_attributes_from", "type",
      "unfix_all_vars", "valid_model_component", "valid_problem_types", "values", "write",
      // Its private attributes.
      "_BlockData__autoslot_mappers", "_Block_reserved_words", "_ComponentDataClass",
      "_DEFAULT_INDEX_CHECKING_ENABLED", "_PPRINT_INDENT", "_active", "_anonymous_sets",
      "_bfs_iterator", "_compact_decl_storage", "_component", "_component_data_iteritems",
      "_component_data_itervalues", "_component_typemap", "_construct_from_rule_using_setitem",
      "_constructed", "_create_objects_for_deepcopy", "_ctype", "_ctypes", "_data", "_decl",
      "_decl_order", "_declare_reserved_components", "_dense", "_getitem_when_not_present",
      "_index", "_index_set", "_initialize_component", "_load_model_data", "_name",
      "_not_constructed_error", "_parent", "_pop_from_kwargs", "_postfix_dfs_iterator", "_pprint",
      "_pprint_base_impl", "_pprint_blockdata_components", "_pprint_callback",
      "_prefix_dfs_iterator", "_private_data", "_private_data_initializers",
      "_processUnhashableIndex", "_rule", "_setitem_impl", "_setitem_when_not_present",
      "_validate_index",
      // Attributes a solve or a reader may attach.
      "dual", "rc", "slack", "ipopt_zL_out", "ipopt_zU_out", "ipopt_zL_in", "ipopt_zU_in"};
  // Names the script binds itself where loop indices stand, and the Python
  // functions it calls there.
  static const std::string_view bound[] = {
      "model", "data", "pyo", "infinity", "SolverFactory", "division", "inst", "opt", "result",
      "sum", "abs", "int", "float", "list", "tuple", "type", "range"};
  // A Python name must be nonempty, must not start with a digit, and may hold only letters, digits
  // and '_'; any other name ends the translation.
  bool valid = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') valid = false;
  if (!valid) throw Untranslated(fmt::format("the name {} is no Python name", name));
  // A name that would clash is written with the ending "_q"; so is every
  // name that already ends so, which keeps two names apart in the script.
  const auto among = [&](const auto& names) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
  };
  // Keywords, names ending in _q and names starting with two underscores clash everywhere. The _q
  // rule keeps a source name foo_q, written foo_q_q, apart from a clashing foo, written foo_q.
  bool clashes = among(keywords) || name.ends_with("_q") || name.starts_with("__");
  // Loop indices become Python locals, so they must avoid the script's own bindings and helper
  // prefix. Declared names become model attributes, so they must avoid Pyomo's.
  if (local) {
    clashes = clashes || among(bound) || name.starts_with("_qiro");
  } else {
    clashes = clashes || among(attributes);
  }
  std::string text(name);
  if (clashes) text += "_q";
  return text;
}

// ---- Number chain ----

namespace {

// Constants by value kind; nullopt for an operation node.
std::optional<std::string> constantText(const CodeNodePtr& node) {
  // UninitializedKind marks an operation node, which gives nullopt. Number, text and name leaves
  // become their Python text, and any other kind is refused.
  switch (node->kind()) {
    case UninitializedKind:
      return std::nullopt;
    case NumberKind:
      return PyomoGen::numberText(std::get<NumberKind>(node->value));
    case StringKind:
      return PyomoGen::stringLiteral(std::get<StringKind>(node->value));
    case NameKind:
      return PyomoGen::pythonName(std::get<NameKind>(node->value), true);
    default:
      refuse(node);
  }
}

}  // namespace

// This is the top of the number chain, for + and -. The first operand goes back through exprText
// and right operands through productText, so a - (b + c) keeps its parentheses: the add node
// reaches atomText, which wraps it.
std::string PyomoGen::exprText(const CodeNodePtr& node) {
  if (!node) throw Untranslated("incomplete statement tree");
  if (auto constant = constantText(node)) return *constant;
  static const std::pair<CodeNode::Handler, const char*> operators[] = {{i_expr_add, " + "},
                                                                        {i_expr_sub, " - "}};
  const Chain chain = operatorChain(node, operators);
  if (chain.rest.empty()) return productText(node);
  std::string text = exprText(*chain.first);
  for (const auto& [op, right] : chain.rest) text += op + productText(*right);
  return text;
}

std::string PyomoGen::productText(const CodeNodePtr& node) {
  static const std::pair<CodeNode::Handler, const char*> operators[] = {{i_expr_mul, "*"},
                                                                        {i_expr_div, "/"}};
  const Chain chain = operatorChain(node, operators);
  // mod and div are refused when they head the chain. When deeper, for example as a right operand,
  // they reach atomText, are wrapped, and come back here to be refused.
  if (is(*chain.first, i_expr_mod) || is(*chain.first, i_expr_intdiv)) refuse(*chain.first);
  std::string text = negationText(*chain.first);
  for (const auto& [op, right] : chain.rest) text += op + negationText(*right);
  return text;
}

std::string PyomoGen::negationText(const CodeNodePtr& node) {
  // A minus over a sum, -(a + b), keeps its parentheses because the sum reaches atomText and is
  // wrapped there.
  if (is(node, i_expr_neg)) return "-" + aggregateText(child(node, 0));
  return aggregateText(node);
}

std::string PyomoGen::aggregateText(const CodeNodePtr& node) {
  // Sums, max and min that are computed into a number have no translation.
  if (is(node, i_expr_sum) || is(node, i_expr_max) || is(node, i_expr_sglmin) ||
      is(node, i_expr_sglmax))
    refuse(node);
  return atomText(node);
}

std::string PyomoGen::atomText(const CodeNodePtr& node) {
  if (!node) throw Untranslated("incomplete statement tree");
  if (auto constant = constantText(node)) return *constant;
  // Named values are tested before symbols, because a symbol read without an index child is also a
  // named read; the script states such a value as it is now.
  if (isNamedRead(node)) return namedValueText(node);
  if (is(node, i_symbol_deref)) {
    const CodeNodePtr& leaf = child(node, 0);
    if (leaf->kind() != SymbolKind || !leaf->getSymbol()) refuse(node);
    const Symbol& symbol = *leaf->getSymbol();
    // A variable outside every term sum means the row surely holds a variable, so
    // constraintRowText can leave out the row helper.
    if (symbol.type() == VarType && sumDepth_ == 0) variableOutsideSum_ = true;
    std::string text = "model." + pythonName(symbol.name(), false);
    const std::string index = tupleText(child(node, 1));
    // An empty tuple gives no brackets: model.x for a scalar, model.x[i,j] otherwise.
    if (!index.empty()) text += "[" + index + "]";
    return text;
  }
  if (is(node, i_local_deref)) {
    std::string name = pythonName(child(node, 0)->getName(), true);
    // Each loop index is recorded once, for the emitter's requireBound check.
    if (std::find(localNames_.begin(), localNames_.end(), name) == localNames_.end())
      localNames_.push_back(name);
    return name;
  }
  if (isNumberLevel(node)) {
    // Only parenthesized operands nest the translation, and Nesting bounds that depth.
    const Nesting nesting(depth_);
    return "(" + exprText(node) + ")";
  }
  refuse(node);
}

// Example: a set of 1 and 2 gives [1,2], and members of two elements give [(1,"a"),(2,"b")].
// Elements other than numbers and texts are refused.
std::string PyomoGen::membersText(const Set& set) {
  std::string text = "[";
  for (int64_t k = 0; k < set.count; ++k) {
    const TuplePtr member = set.tupleAt(k);
    std::vector<std::string> elements;
    for (int64_t i = 0; member && i < member->size(); ++i) {
      const ElemPtr elem = member->get(static_cast<int32_t>(i));
      if (elem && elem->kind() == Elem::Number) {
        elements.push_back(numberText(elem->getNumber()));
      } else if (elem && elem->kind() == Elem::String) {
        elements.push_back(stringLiteral(elem->getString()));
      } else {
        throw Untranslated("a set member that is neither a number nor a text");
      }
    }
    if (k > 0) text += ',';
    // A member of one element is written bare; a member of several is written as a tuple.
    text += elements.size() == 1 ? elements[0] : "(" + join(",", elements) + ")";
  }
  return text + "]";
}

bool PyomoGen::isNamedRead(const CodeNodePtr& node) {
  // True for what bareNamedRead accepts, or for a symbol read without an index child.
  return (node && bareNamedRead(*node)) || (is(node, i_symbol_deref) && node->children.size() == 1);
}

std::string PyomoGen::namedValueText(const CodeNodePtr& node) {
  const CodeNode* read = bareNamedRead(*node);
  if (!read) read = node.get();
  const CodeNodePtr& leaf = child(read, 0);
  if (leaf->kind() != StringKind) refuse(node);
  const std::string& name = leaf->getString();
  // The statement reads the value the name holds when it runs, right after
  // it is translated: the script holds that value.
  const CodeNodePtr found = parser_ ? parser_->findNamedValue(name).value : nullptr;
  if (found && found->kind() == NumberKind) return numberText(found->getNumber());
  if (found && found->kind() == StringKind) return stringLiteral(found->getString());
  // A set value is written as the list of its members.
  if (found && found->kind() == SetKind && std::get<SetKind>(found->value))
    return membersText(*std::get<SetKind>(found->value));
  throw Untranslated(fmt::format("the name {} holds no number or text the script can state", name));
}

// ---- Term chain ----

std::string PyomoGen::termText(const CodeNodePtr& node) {
  // This is the top of the term chain. Right operands go through termProductText, so x - (y + z)
  // keeps its parentheses by way of termAtomText.
  static const std::pair<CodeNode::Handler, const char*> operators[] = {{i_term_add, " + "},
                                                                        {i_term_sub, " - "}};
  const Chain chain = operatorChain(node, operators);
  if (!chain.rest.empty()) {
    std::string text = termText(*chain.first);
    for (const auto& [op, right] : chain.rest) text += op + termProductText(*right);
    return text;
  }
  // A term that is only a number expression is translated as one.
  if (is(node, i_term_expr)) return exprText(child(node, 0));
  // Functions of variables, abs and constraint lists have no translation.
  if (is(node, i_vexpr_fun) || is(node, i_vabs) || is(node, i_constraint_list)) refuse(node);
  return termProductText(node);
}

std::string PyomoGen::termProductText(const CodeNodePtr& node) {
  static const std::pair<CodeNode::Handler, const char*> operators[] = {{i_term_mul, " * "},
                                                                        {i_term_div, " / "}};
  const Chain chain = operatorChain(node, operators);
  if (!chain.rest.empty()) {
    std::string text = termProductText(*chain.first);
    for (const auto& [op, right] : chain.rest) text += op + termNegationText(*right);
    return text;
  }
  // A number over a term, such as 2 / x, keeps the number chain for its numerator.
  if (is(node, i_term_frac))
    return productText(child(node, 0)) + " / " + termNegationText(child(node, 1));
  if (is(node, i_term_coeff)) {
    // A number times a term: the side leaf names the number's side; without
    // it the second child is the reciprocal 1 / divisor.
    if (node->children.size() >= 3) {
      const std::string_view side = child(node, 2)->getName();
      if (side == "l") return productText(child(node, 0)) + " * " + termNegationText(child(node, 1));
      if (side == "r") return termProductText(child(node, 0)) + " * " + negationText(child(node, 1));
      refuse(node);
    }
    const CodeNodePtr& divisor = child(node, 1);
    // Without a side leaf only the reciprocal form coeff(x, 1 / d) is accepted, and it is written
    // x / d; x / 2 is one example.
    if (!is(divisor, i_expr_div) || child(divisor, 0)->kind() != NumberKind ||
        child(divisor, 0)->getNumber() != 1.0)
      refuse(node);
    return termProductText(child(node, 0)) + " / " + negationText(child(divisor, 1));
  }
  return termNegationText(node);
}

std::string PyomoGen::termNegationText(const CodeNodePtr& node) {
  if (is(node, i_term_neg)) return "-" + termSumText(child(node, 0));
  return termSumText(node);
}

std::string PyomoGen::termSumText(const CodeNodePtr& node) {
  if (is(node, i_term_power)) refuse(node);
  // A sum of terms becomes a Python comprehension: sum(i in I) x[i] gives sum([ model.x[i] for i
  // in model.I ]).
  if (is(node, i_term_sum)) {
    // The sum binds its own indices: they leave the loop indices met once
    // the sum is translated.
    const std::vector<std::string> outer = localNames_;
    ++sumDepth_;
    std::string text;
    // sumDepth_ counts the open sums for atomText's outside-sum test, and it is restored even when
    // the body throws.
    try {
      text = "sum([ " + termProductText(child(node, 1)) + idxSetText(child(node, 0)) + " ])";
    } catch (...) {
      --sumDepth_;
      throw;
    }
    --sumDepth_;
    const std::vector<std::string> own = patternNames(child(child(node, 0), 0));
    // Names met before the sum stay recorded: in x[i] + sum(i in I) y[i], the first i must still
    // be bound outside the sum.
    std::erase_if(localNames_, [&](const std::string& name) {
      return std::find(own.begin(), own.end(), name) != own.end() &&
             std::find(outer.begin(), outer.end(), name) == outer.end();
    });
    return text;
  }
  return termAtomText(node);
}

std::string PyomoGen::termAtomText(const CodeNodePtr& node) {
  // if-then-else in a term and functions of variables are refused before the parenthesized case.
  if (is(node, i_expr_if_else) || is(node, i_vexpr_fun)) refuse(node);
  if (isTermLevel(node)) {
    const Nesting nesting(depth_);
    return "(" + termText(node) + ")";
  }
  // Numbers, parameters and variables.
  return atomText(node);
}

// ---- Tuples and index sets ----

std::string PyomoGen::tupleText(const CodeNodePtr& node) {
  // An empty tuple gives empty text, which atomText writes as no brackets.
  if (is(node, i_tuple_empty)) return std::string();
  if (!is(node, i_tuple_new) && !is(node, i_tuple_combine)) refuse(node);
  return tupleElementsText(node);
}

void PyomoGen::collectElements(const CodeNodePtr& node, std::vector<std::string>& out) {
  // Each element sits in child 0 of the first level and in child 1 of the other levels.
  for (const CodeNode* level : listLevels(node, i_elem_list_new, i_elem_list_add))
    out.push_back(exprText(child(level, level->handler() == i_elem_list_new ? 0 : 1)));
}

void PyomoGen::collectTupleElements(const CodeNodePtr& node, std::vector<std::string>& out) {
  // A combined tuple appends the left part's elements, then the right part's.
  if (is(node, i_tuple_new)) {
    collectElements(child(node, 0), out);
  } else if (is(node, i_tuple_combine)) {
    collectTupleElements(child(node, 0), out);
    collectTupleElements(child(node, 1), out);
  } else if (!is(node, i_tuple_empty)) {
    refuse(node);
  }
}

// Example: the pattern (i, j) gives i and j. (i, 3) is refused as a pattern with a value, and (i,
// i) as one that names i twice. The names pass through pythonName as locals.
std::vector<std::string> PyomoGen::patternNames(const CodeNodePtr& node) {
  std::vector<CodeNodePtr> elements;
  const auto walkList = [&](const CodeNodePtr& list) {
    for (const CodeNode* level : listLevels(list, i_elem_list_new, i_elem_list_add))
      elements.push_back(child(level, level->handler() == i_elem_list_new ? 0 : 1));
  };
  const auto walkTuple = [&](const auto& self, const CodeNodePtr& tuple) -> void {
    if (is(tuple, i_tuple_new)) {
      walkList(child(tuple, 0));
    } else if (is(tuple, i_tuple_combine)) {
      self(self, child(tuple, 0));
      self(self, child(tuple, 1));
    } else if (!is(tuple, i_tuple_empty)) {
      refuse(tuple);
    }
  };
  walkTuple(walkTuple, node);
  std::vector<std::string> names;
  for (const CodeNodePtr& element : elements) {
    // An element is either a local read or a bare name leaf.
    const CodeNodePtr& leaf = is(element, i_local_deref) ? child(element, 0) : element;
    if (leaf->kind() != NameKind) throw Untranslated("index pattern with a value");
    std::string name = pythonName(leaf->getName(), true);
    if (std::find(names.begin(), names.end(), name) != names.end())
      throw Untranslated("index pattern naming " + name + " twice");
    names.push_back(std::move(name));
  }
  return names;
}

std::string PyomoGen::idxSetText(const CodeNodePtr& node) {
  if (!is(node, i_idxset_new)) refuse(node);
  const IndexSetParts parts = indexSetParts(node);
  if (parts.pattern.empty()) throw Untranslated("index set without names");
  // A pattern of several names unpacks each member: " for (i,j) in model.S".
  if (parts.pattern.find(',') != std::string::npos)
    return " for (" + parts.pattern + ") in " + parts.set;
  return " for " + parts.pattern + " in " + parts.set;
}

// ---- Sets ----

PyomoGen::IndexSetParts PyomoGen::indexSetParts(const CodeNodePtr& node) {
  IndexSetParts parts;
  // Any other node gives empty parts, which callers test in order to refuse.
  if (!is(node, i_idxset_new)) return parts;
  parts.pattern = join(",", patternNames(child(node, 0)));
  parts.set = setExprText(child(node, 1));
  // Child 0 holds the pattern, child 1 the set and child 2 the condition.
  parts.condition = conditionText(child(node, 2));
  return parts;
}

std::string PyomoGen::tupleElementsText(const CodeNodePtr& node) {
  std::vector<std::string> elements;
  collectTupleElements(node, elements);
  return join(",", elements);
}

std::string PyomoGen::keyText(const CodeNodePtr& node) {
  std::vector<std::string> elements;
  collectTupleElements(node, elements);
  const std::string text = join(",", elements);
  // Several elements form a Python tuple key, such as (1,"a"); a single element stays bare, such
  // as 1.
  return elements.size() > 1 ? "(" + text + ")" : text;
}

std::pair<std::string, std::string> PyomoGen::setEntryPair(const CodeNodePtr& node) {
  if (!is(node, i_entry)) refuse(node);
  // Set data pairs a key with the set it maps to.
  return {keyText(child(node, 0)), setExprText(child(node, 1))};
}

void PyomoGen::collectSetEntries(const CodeNodePtr& node, Pairs& pairs) {
  for (const CodeNode* level : listLevels(node, i_entry_list_new, i_entry_list_add))
    pairs.push_back(setEntryPair(child(level, level->handler() == i_entry_list_new ? 0 : 1)));
}

std::string PyomoGen::setEntryListText(const CodeNodePtr& node) {
  Pairs pairs;
  collectSetEntries(node, pairs);
  return dictLiteral(pairs);
}

std::string PyomoGen::setExprText(const CodeNodePtr& node) {
  // Union, symmetric difference, difference and intersection map to Python's |, ^, - and &, read
  // left to right in one chain.
  static const std::pair<CodeNode::Handler, const char*> operators[] = {
      {i_set_union, " | "}, {i_set_sdiff, " ^ "}, {i_set_minus, " - "}, {i_set_inter, " & "}};
  const Chain chain = operatorChain(node, operators);
  std::string text = setIndexedUnionText(*chain.first);
  // The left operand of a chain must be a set object for these operators to apply.
  if (!chain.rest.empty()) text = setOperand(std::move(text));
  // Right operands go through setIndexedUnionText, so a parenthesized chain on the right, as in A
  // - (B | C), is kept by setAtomText.
  for (const auto& [op, right] : chain.rest) text += op + setIndexedUnionText(*right);
  return text;
}

std::string PyomoGen::setOperand(std::string text) {
  // Python has no set operators for lists: the left operand of a chain is a
  // Pyomo set, which takes lists on its right.
  if (text.starts_with("[") || text.starts_with("list(") || text.starts_with("_qiro_range("))
    return "pyo.SetOf(" + text + ")";
  return text;
}

std::string PyomoGen::setIndexedUnionText(const CodeNodePtr& node) {
  if (is(node, i_set_union2)) refuse(node);
  return setProductText(node);
}

std::string PyomoGen::setProductText(const CodeNodePtr& node) {
  // A cross product becomes Pyomo's set product, *.
  static const std::pair<CodeNode::Handler, const char*> operators[] = {{i_set_cross, " * "}};
  const Chain chain = operatorChain(node, operators);
  if (is(*chain.first, i_set_inter2)) refuse(*chain.first);
  std::string text = setAtomText(*chain.first);
  if (!chain.rest.empty()) text = setOperand(std::move(text));
  for (const auto& [op, right] : chain.rest) text += op + setAtomText(*right);
  return text;
}

std::string PyomoGen::setAtomText(const CodeNodePtr& node) {
  // Symbols and named values go through atomText, so a named set becomes its member list.
  if (is(node, i_symbol_deref)) return atomText(node);
  // An explicit set of elements 1 and 2 becomes the list [1,2].
  if (is(node, i_set_new_elem)) return "[" + elementListText(child(node, 0)) + "]";
  if (is(node, i_set_range) || is(node, i_set_range2)) return rangeText(node);
  if (is(node, i_set_empty)) return "[]";
  if (isSetLevel(node)) {
    const Nesting nesting(depth_);
    return "(" + setExprText(node) + ")";
  }
  refuse(node);
}

std::optional<double> PyomoGen::knownNumber(const CodeNodePtr& node) {
  if (!node) return std::nullopt;
  // Only a literal number leaf, or a named value that holds a number, is known; anything else is
  // known only when the script runs.
  if (node->kind() == NumberKind && is(node, i_nop)) return node->getNumber();
  if (!isNamedRead(node) || !parser_) return std::nullopt;
  const CodeNode* read = bareNamedRead(*node);
  if (!read) read = node.get();
  const CodeNodePtr& leaf = child(read, 0);
  if (leaf->kind() != StringKind) return std::nullopt;
  const CodeNodePtr found = parser_->findNamedValue(leaf->getString()).value;
  if (found && found->kind() == NumberKind) return found->getNumber();
  return std::nullopt;
}

std::string PyomoGen::rangeText(const CodeNodePtr& node) {
  // a .. b (and until) counts down from a higher a, by the step's size; a to
  // b by s is empty when s goes the other way.
  const bool down = is(node, i_set_range);
  // first, last and step are used as literals only when they are known now.
  const std::optional<double> first = knownNumber(child(node, 0));
  const std::optional<double> last = knownNumber(child(node, 1));
  const std::optional<double> step = knownNumber(child(node, 2));
  const auto integral = [](const std::optional<double>& v) {
    // A value must be integral and below 2^31 in size, so the casts to int64_t and the arithmetic
    // below are exact.
    return v && std::isfinite(*v) && *v == std::trunc(*v) && std::fabs(*v) < 2147483648.0;
  };
  if (integral(first) && integral(last) && integral(step) && *step != 0) {
    const auto a = static_cast<int64_t>(*first);
    const auto b = static_cast<int64_t>(*last);
    int64_t s = static_cast<int64_t>(*step);
    // Counting down gives the step's size the sign that points toward last: 5 .. 1 by 2 gives s =
    // -2.
    if (down) s = b < a ? -std::llabs(s) : std::llabs(s);
    // A step that points away from last gives no members, so 5 to 1 by 1 is []. A positive step
    // gives a RangeSet: 1 to 10 by 3 gives pyo.RangeSet(1,10,3), whose members are 1, 4, 7 and 10.
    if ((s > 0 && b < a) || (s < 0 && b > a)) return "[]";
    // Pyomo's ranges count up.
    if (s > 0) return fmt::format("pyo.RangeSet({},{},{})", a, b, s);
    // A negative step becomes a Python range whose stop lies one beyond last: 5, 1, -2 gives
    // range(5,0,-2), which is 5, 3, 1.
    return fmt::format("list(range({},{},{}))", a, b - 1, s);
  }
  // Bounds that are known only when the script runs go to the range helper, which applies the same
  // rules in Python.
  pendingHelpers_ |= kRangeHelper;
  return "_qiro_range(" + exprText(child(node, 0)) + "," + exprText(child(node, 1)) + "," +
         exprText(child(node, 2)) + "," + (down ? "True" : "False") + ")";
}

std::string PyomoGen::emitSet(const CodeNodePtr& root) {
  std::string text;
  // Children: 0 holds the name, 1 the index set and 2 the set expression.
  if (is(root, i_newsym_set1)) {
    const std::string name = declaredName(root);
    const std::string parm = setExprText(child(root, 2));
    // A set without an index set is initialized once; an indexed one gives every index the same
    // members.
    if (is(child(root, 1), i_idxset_pseudo_new)) {
      text = "model.${name} = pyo.Set(initialize=${parm})";
      replaceFirst(text, "${name}", name);
    } else {
      const std::string idx = indexSetParts(child(root, 1)).set;
      // indexSetParts gives an empty set for a node that is no index set.
      if (idx.empty()) refuse(child(root, 1));
      text = "model.${name} = pyo.Set(${idx}, initialize=${parm})";
      replaceFirst(text, "${name}", name);
      replaceFirst(text, "${idx}", idx);
    }
    // Pyomo evaluates the initializer once, where no index is bound.
    requireBound({});
    // The expression is inserted last, so any text it holds is never searched for a placeholder.
    replaceFirst(text, "${parm}", parm);
  } else if (is(root, i_newsym_set2) && !is(child(root, 1), i_idxset_pseudo_new)) {
    const std::string name = declaredName(root);
    const CodeNodePtr& index = child(root, 1);
    if (!is(index, i_idxset_new)) refuse(index);
    const IndexSetParts parts = indexSetParts(index);
    std::vector<std::string> names = split(parts.pattern, ",");
    if (parts.pattern.empty()) {
      // One name per factor of the product the set is.
      names.clear();
      std::size_t factors = 1;
      // An unnamed product index counts its factors along the left-nested crosses: A * B * C gives
      // 3, and the names i, j and k.
      for (CodeNodePtr set = child(index, 1); is(set, i_set_cross); set = child(set, 0)) ++factors;
      for (std::size_t k = 0; k < factors; ++k) names.push_back(std::string(1, char('i' + k)));
    }
    const std::string entries = setEntryListText(child(root, 2));
    // The entries sit inside the function, where no loop index of the model text is bound.
    requireBound({});
    const std::string parlist = join(",", names);
    const std::string key = names.size() > 1 ? "(" + parlist + ")" : parlist;
    text =
        "def ${name}_initialize(model,${parlist}):\n"
        "\tdata = ${set_entry_list}\n"
        "\treturn data.get(${key})\n"
        "model.${name} =pyo.Set(${idx},initialize=${name}_initialize)\n";
    // Every slot except the entries occurs more than once and is replaced throughout; the entries
    // come last.
    replaceAll(text, "${name}", name);
    replaceAll(text, "${idx}", parts.set);
    replaceAll(text, "${parlist}", parlist);
    replaceAll(text, "${key}", key);
    replaceFirst(text, "${set_entry_list}", entries);
  }
  return text;
}

// ---- Parameters ----

std::pair<std::string, std::string> PyomoGen::entryPair(const CodeNodePtr& node) {
  if (!is(node, i_entry)) refuse(node);
  // Parameter data pairs a key with its value expression.
  return {keyText(child(node, 0)), exprText(child(node, 1))};
}

void PyomoGen::collectEntries(const CodeNodePtr& node, Pairs& pairs) {
  // An entry list gives its pairs directly; a table gives one pair per cell, keyed by row key and
  // column key.
  if (is(node, i_entry_list_new) || is(node, i_entry_list_add)) {
    for (const CodeNode* level : listLevels(node, i_entry_list_new, i_entry_list_add))
      pairs.push_back(entryPair(child(level, level->handler() == i_entry_list_new ? 0 : 1)));
  } else if (is(node, i_list_matrix)) {
    const MatrixTable table = matrixTable(node);
    for (std::size_t r = 0; r < table.rowKeys.size(); ++r) {
      std::string rowKey = table.rowKeys[r];
      // A row key of several elements loses its parentheses so that it can join the column: row
      // (a,b) and column 1 give the key (a,b,1).
      if (rowKey.starts_with('(')) rowKey = rowKey.substr(1, rowKey.size() - 2);
      for (std::size_t c = 0; c < table.columns.size(); ++c)
        pairs.emplace_back("(" + rowKey + "," + table.columns[c] + ")", table.cells[r][c]);
    }
  } else {
    refuse(node);
  }
}

void PyomoGen::collectMatrixRows(const CodeNodePtr& node, MatrixTable& table) {
  // Every row needs one value per column. table.cells keeps the values split for collectEntries,
  // and rowValues keeps them joined for the table function.
  const auto addRow = [&](const CodeNodePtr& key, const CodeNodePtr& values) {
    std::vector<std::string> keys;
    collectElements(key, keys);
    std::vector<std::string> cells;
    collectElements(values, cells);
    if (cells.size() != table.columns.size())
      throw Untranslated(fmt::format("table row with {} values for {} columns", cells.size(),
                                     table.columns.size()));
    table.rowKeys.push_back(rowKeyText(keys));
    table.rowValues.push_back(join(",", cells));
    table.cells.push_back(std::move(cells));
  };
  for (const CodeNode* level : listLevels(node, i_matrix_list_new, i_matrix_list_add)) {
    // The first level holds the key and the values in children 0 and 1. Each further level holds
    // the list so far in child 0 and its row in children 1 and 2.
    const std::size_t at = level->handler() == i_matrix_list_new ? 0 : 1;
    addRow(child(level, at), child(level, at + 1));
  }
}

PyomoGen::MatrixTable PyomoGen::matrixTable(const CodeNodePtr& node) {
  MatrixTable table;
  collectElements(child(node, 0), table.columns);
  table.header = join(",", table.columns);
  collectMatrixRows(child(node, 1), table);
  return table;
}

std::string PyomoGen::rowKeyText(const std::vector<std::string>& elements) {
  const std::string text = join(",", elements);
  return elements.size() > 1 ? "(" + text + ")" : text;
}

// Builds the Python body of a function that rebuilds the table as a dictionary. Each cell's key
// joins the row key and the column key with tuples flattened, so row ("a",1) and column 2 give the
// key ("a",1,2).
std::string PyomoGen::tableFunctionBody(const MatrixTable& table, const std::string& indent) {
  std::string body = indent + "v = {}\n";
  body += indent + "header = [" + table.header + "]\n";
  body += indent + "row = [" + join(",", table.rowKeys) + "]\n";
  body += indent + "data = [";
  for (std::size_t k = 0; k < table.rowValues.size(); ++k) {
    // Rows after the first start on a new line, indented two tabs deeper.
    if (k > 0) body += ",\n" + indent + "\t\t";
    body += "[" + table.rowValues[k] + "]";
  }
  body += "]\n";
  static const char* const loop[] = {"i, j  = 0, 0\n",
                                     "for r in row:\n",
                                     "\tj = 0\n",
                                     "\tfor t in header:\n",
                                     "\t\trkey = [r]\n",
                                     "\t\tif type(r) is tuple: rkey = list(r)\n",
                                     "\t\thkey = [t]\n",
                                     "\t\tif type(t) is tuple: hkey = list(t)\n",
                                     "\t\tkey = tuple(rkey + hkey)\n",
                                     "\t\tv[key] = data[i][j]\n",
                                     "\t\tj = j + 1\n",
                                     "\ti = i + 1\n",
                                     "return v\n"};
  for (const char* line : loop) body += indent + line;
  return body;
}

std::string PyomoGen::paramDataText(const CodeNodePtr& node) {
  if (is(node, i_entry_list_new) || is(node, i_entry_list_add)) {
    Pairs pairs;
    collectEntries(node, pairs);
    return dictLiteral(pairs);
  }
  // A table becomes a function body, because a loop builds its dictionary; a table without rows is
  // refused.
  if (is(node, i_list_matrix)) {
    const MatrixTable table = matrixTable(node);
    if (table.rowKeys.empty()) throw Untranslated("table without rows");
    return tableFunctionBody(table, "\t");
  }
  return std::string();
}

std::string PyomoGen::emitParam(const CodeNodePtr& root) {
  // i_newsym_para1 states data, as entries or a table; i_newsym_para2 states an expression of its
  // indices. Children: 0 holds the name, 1 the index set, 2 the data or expression, and 3 the
  // default or a nop.
  const bool byData = is(root, i_newsym_para1);
  if (!byData && !is(root, i_newsym_para2)) return std::string();
  const std::string name = declaredName(root);
  const CodeNodePtr& index = child(root, 1);
  const CodeNodePtr& data = child(root, 2);
  const CodeNodePtr& fallback = child(root, 3);
  std::string par;
  std::string pat;
  std::string prefix;
  if (!is(index, i_idxset_pseudo_new)) {
    if (!is(index, i_idxset_new)) refuse(index);
    const IndexSetParts parts = indexSetParts(index);
    par = parts.set;
    // Only the expression form uses the index names, as the arguments of its init function.
    if (!byData) pat = parts.pattern;
  }
  // Pyomo's Param takes the index set and the keyword arguments in one comma-separated list.
  const auto addArgument = [&](const std::string& argument) {
    if (!par.empty()) par += ',';
    par += argument;
  };
  std::vector<std::string> bound;
  if (byData) {
    if (is(data, i_entry_list_new) || is(data, i_entry_list_add)) {
      // A Pyomo parameter without index set holds one value, not keyed data.
      if (is(index, i_idxset_pseudo_new)) {
        Pairs pairs;
        collectEntries(data, pairs);
        // Only a single entry without a key may initialize such a parameter, giving initialize =
        // that value.
        if (pairs.size() != 1 || !pairs[0].first.empty())
          throw Untranslated("keyed data for a parameter without index set");
      }
      // Keyed entries give initialize = {key:value,...}.
      addArgument("initialize = " + paramDataText(data));
    } else if (is(data, i_list_matrix)) {
      if (is(index, i_idxset_pseudo_new))
        throw Untranslated("keyed data for a parameter without index set");
      const std::string dict = name + "_dict";
      const std::string function = dict + "_initialize";
      // A table is built by a function run once: for a parameter p, p_dict_initialize builds the
      // dictionary p_dict, which then initializes the parameter.
      prefix = "def " + function + "():\n" + paramDataText(data) + dict + " =  " + function + "()\n";
      addArgument("initialize = " + dict);
    }
    if (!is(fallback, i_nop)) addArgument(" default = " + exprText(child(fallback, 1)));
  } else {
    const std::string value = exprText(data);
    // Without index names, the expression initializes every member alike.
    if (pat.empty()) {
      addArgument("initialize = " + value);
    } else {
      bound = split(pat, ",");
      // For the index pattern i, the function is def q_init(model,i) returning the expression, and
      // i becomes bound for the check below.
      prefix = "def " + name + "_init(model," + pat + "):\n\t return " + value + "\n";
      addArgument("initialize = " + name + "_init");
    }
    if (!is(fallback, i_nop)) {
      // Pyomo evaluates the default without an index, so the default is checked on its own against
      // no names; the expression's names are then restored for the final check.
      const std::vector<std::string> inValue = localNames_;
      localNames_.clear();
      addArgument(" default = " + exprText(fallback));
      requireBound({});
      localNames_ = inValue;
    }
  }
  requireBound(bound);
  // Example: an index set model.I with entries (1, 3) and (2, 4) gives model.p =
  // pyo.Param(model.I,initialize = {1:3,2:4}).
  std::string text = "model.$name = pyo.Param($par)";
  replaceFirst(text, "$name", name);
  replaceFirst(text, "$par", par);
  return prefix + text;
}

// ---- Variables ----

std::string PyomoGen::boundText(const CodeNodePtr& node) {
  // An explicit bound is a number expression, and a nop with an infinite bound becomes infinity or
  // -infinity. Any other bound is refused.
  if (is(node, i_bound_new)) return exprText(child(node, 0));
  if (is(node, i_nop) && node->kind() == BoundKind) {
    const Bound& bound = std::get<BoundKind>(node->value);
    if (bound.kind == Bound::PlusInf) return "infinity";
    if (bound.kind == Bound::MinusInf) return "-infinity";
  }
  refuse(node);
}

std::string PyomoGen::emitVar(const CodeNodePtr& root) {
  localNames_.clear();
  if (!is(root, i_newsym_var)) return std::string();
  // A variable declaration has at most seven children; more mean a matrix variable. Child 0 holds
  // the name, 1 the index set, 2 the class, and 3 and 4 the bounds.
  if (root->children.size() > 7) throw Untranslated("a matrix variable has no Pyomo form");
  const std::string name = declaredName(root);
  const CodeNodePtr& index = child(root, 1);
  std::string idx;
  std::vector<std::string> pattern;
  if (!is(index, i_idxset_pseudo_new)) {
    if (!is(index, i_idxset_new)) refuse(index);
    const IndexSetParts parts = indexSetParts(index);
    // Pyomo reads the index set where no index is bound.
    requireBound({});
    idx = parts.set;
    if (!parts.pattern.empty()) pattern = split(parts.pattern, ",");
  }
  const int vclass = std::get<VarClassKind>(child(root, 2)->value);
  const std::string lb = boundText(child(root, 3));
  const std::string ub = upperBoundText(child(root, 4));
  // The bounds function takes the variable's index in pattern order, as
  // Pyomo calls it with the index of each member.
  requireBound(pattern);
  // Bounds that read an index need a bounds function with the index names as arguments; constant
  // bounds become a tuple (lb,ub).
  const bool byFunction = !localNames_.empty();
  localNames_.clear();
  std::string domain;
  // The codes follow Var::Class: Binary 2 gives pyo.Binary, Integer 1 and Implicit 3 give
  // pyo.Integers, and the rest keep Pyomo's default domain.
  if (vclass == 2) {
    domain = ",domain = pyo.Binary";
  } else if (vclass == 1 || vclass == 3) {
    domain = ",domain = pyo.Integers";
  }
  std::string text = "model.${name} = pyo.Var(${idx}bounds = ${bounds} ${domain})\n";
  replaceFirst(text, "${domain}", domain);
  replaceFirst(text, "${name}", name);
  replaceFirst(text, "${idx}", idx.empty() ? idx : idx + ", ");
  if (!byFunction) {
    replaceAll(text, "${bounds}", "(" + lb + "," + ub + ")");
  } else {
    // Example: bounds that read i give def x_bounds_func (model ,i ) returning (lb,ub), and the
    // Var gets bounds = x_bounds_func.
    std::string function =
        "def ${name}_bounds_func (model ${ls} ):\n\tlb = ${lb}\n\tub = ${ub}\n\treturn (lb,ub)\n";
    std::string ls;
    for (const std::string& index : pattern) ls += "," + index;
    replaceAll(function, "${name}", name);
    replaceAll(function, "${ls}", ls);
    replaceFirst(function, "${lb}", lb);
    replaceFirst(function, "${ub}", ub);
    replaceAll(text, "${bounds}", name + "_bounds_func");
    text = function + text;
  }
  // The footer prints each declared variable once its entry is committed.
  pendingPrintNames_.push_back(name);
  return text;
}

// ---- Objectives ----

std::string PyomoGen::emitObjective(const CodeNodePtr& root) {
  // An objective becomes a rule function that returns the term, with the sense pyo.minimize or
  // pyo.maximize.
  const bool minimize = is(root, i_object_min);
  if (!minimize && !is(root, i_object_max)) return std::string();
  const std::string name = declaredName(root);
  localNames_.clear();
  const std::string expr = termText(child(root, 1));
  // The objective stands where no loop index is bound; sums remove their own indices once they are
  // done.
  requireBound({});
  std::string text =
      "def ${name}_rule(model):\n\treturn ${expr}\nmodel.${name} = pyo.Objective(rule= "
      "${name}_rule, sense=${sense})\n";
  // ${expr} goes in last, so text inside it is not searched for ${name} or ${sense}.
  replaceAll(text, "${name}", name);
  replaceFirst(text, "${sense}", minimize ? "pyo.minimize" : "pyo.maximize");
  replaceFirst(text, "${expr}", expr);
  return text;
}

// ---- Constraints ----

namespace {

constexpr int kGreaterEqual = 1;
constexpr int kLessEqual = 2;
constexpr int kEqual = 4;

// The relation code held by a ConTypeKind leaf; a value of another kind throws
// std::bad_variant_access.
int conType(const CodeNodePtr& node) { return std::get<ConTypeKind>(node->value); }

}  // namespace

std::string PyomoGen::relationText(const CodeNodePtr& node) {
  switch (conType(node)) {
    case kGreaterEqual:
      return ">=";
    case kLessEqual:
      return "<=";
    case kEqual:
      return "==";
    default:
      throw Untranslated("a relation other than <=, >= and ==");
  }
}

std::string PyomoGen::constraintRowText(const CodeNodePtr& node, int depth) {
  // A forall in a row position opens a Python loop instead of a row.
  if (is(node, i_forall)) return forallText(node, depth);
  std::string cons;
  // Each row starts with no recorded indices and no variable yet seen outside a sum.
  localNames_.clear();
  sumDepth_ = 0;
  variableOutsideSum_ = false;
  if (is(node, i_constraint)) {
    // Children 0 and 2 are the two sides, and child 1 is the relation.
    const std::string relation = relationText(child(node, 1));
    cons = termText(child(node, 0)) + relation + termText(child(node, 2));
  } else if (is(node, i_rangeconst)) {
    const int first = conType(child(node, 3));
    const int second = conType(child(node, 4));
    if (first != second || (first != kLessEqual && first != kGreaterEqual))
      throw Untranslated("a range with relations of two directions");
    // Pyomo reads (lower, body, upper).
    const std::size_t lower = first == kGreaterEqual ? 2 : 0;
    // Children 0, 1 and 2 are the three parts, and children 3 and 4 the two relations. Pyomo wants
    // (lower, body, upper), so 1 <= x <= 5 keeps its order and 5 >= x >= 1 is reversed to (1, x,
    // 5).
    const std::string parts = termText(child(node, lower)) + "," + termText(child(node, 1)) +
                              "," + termText(child(node, 2 - lower));
    // With a variable outside every sum, the tuple goes to ConstraintList.add as it is. Otherwise
    // pyo.inequality builds the row, which then passes through the row helper.
    cons = variableOutsideSum_ ? "( " + parts + " )" : "pyo.inequality(" + parts + ")";
  } else {
    refuse(node);
  }
  // Each index the row reads must come from an enclosing forall.
  requireBound(loopNames_);
  localNames_.clear();
  if (!variableOutsideSum_) {
    // Every variable of the row stands in a sum, which may be empty: Python
    // then makes the row True or False.
    cons = "_qiro_row(" + cons + ")";
    pendingHelpers_ |= kRowHelper;
  }
  // The row gets one tab per enclosing loop; emitConstraint fills ${name} for the whole list.
  std::string text = std::string(static_cast<std::size_t>(depth), '\t') + "model.${name}.add(${cons})";
  replaceFirst(text, "${cons}", cons);
  return text;
}

std::string PyomoGen::forallText(const CodeNodePtr& node, int depth) {
  localNames_.clear();
  // Child 0 holds the loop's index set and child 1 its body.
  const IndexSetParts parts = indexSetParts(child(node, 0));
  if (parts.pattern.empty()) throw Untranslated("loop without index names");
  // The set expression may read only the indices of enclosing loops.
  requireBound(loopNames_);
  localNames_.clear();
  std::string text = std::string(static_cast<std::size_t>(depth), '\t') + "for ${i} in ${set}:\n";
  // Several names unpack each member, as in "for i,j in model.S:".
  replaceAll(text, "${i}", parts.pattern);
  replaceAll(text, "${set}", parts.set);
  const std::size_t outer = loopNames_.size();
  // The loop's names are bound for its body only; resizing back removes them before any following
  // row.
  for (std::string& name : split(parts.pattern, ",")) loopNames_.push_back(std::move(name));
  const std::string body = constraintListText(child(node, 1), depth + 1);
  loopNames_.resize(outer);
  // Python needs at least one statement in a loop's body.
  if (body.empty()) throw Untranslated("loop without constraints");
  return text + body;
}

namespace {

// Rows of two parts of a list, one per line.
void appendRows(std::string& text, const std::string& rows) {
  // A newline goes only between two nonempty parts, so empty parts leave no blank line.
  if (!text.empty() && !rows.empty()) text += '\n';
  text += rows;
}

}  // namespace

std::string PyomoGen::constraintListText(const CodeNodePtr& node, int depth) {
  // Blocks and conjunctions: the rows of every part, in order.
  if (is(node, i_constraint_list_inblock_start) || is(node, i_constraint_block_and))
    return constraintListText(child(node, 0), depth);
  if (is(node, i_constraint_list_and_start)) {
    std::string text = constraintListText(child(node, 0), depth);
    appendRows(text, constraintListText(child(node, 1), depth));
    return text;
  }
  if (!is(node, i_constraint_list)) refuse(node);
  if (node->children.size() >= 3) {
    // The parts of a block nest through child 0, one level per part; walked
    // without recursion, so a block of any length translates.
    std::vector<const CodeNode*> chain{node.get()};
    while (is(chain.back()->children.at(0), i_constraint_list) &&
           chain.back()->children.at(0)->children.size() >= 3)
      chain.push_back(chain.back()->children.at(0).get());
    std::string text = constraintListText(child(chain.back(), 0), depth);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
      appendRows(text, constraintListText(child(*it, 1), depth));
    return text;
  }
  const CodeNodePtr& first = child(node, 0);
  const CodeNodePtr& second = child(node, 1);
  if (is(first, i_forall)) return forallText(first, depth);
  // The first part is a nested list or a single row; the second part is a further list, or a nop
  // when there is none.
  std::string text = is(first, i_constraint_list) ? constraintListText(first, depth)
                                                  : constraintRowText(first, depth);
  if (is(second, i_constraint_list)) {
    appendRows(text, constraintListText(second, depth));
  } else if (!is(second, i_nop)) {
    refuse(second);
  }
  return text;
}

std::string PyomoGen::emitConstraint(const CodeNodePtr& root) {
  localNames_.clear();
  if (!is(root, i_subto)) return std::string();
  // Child 0 holds the list's name, and child 1 its constraints.
  std::string name(root->evalChildName(0));
  // The statement names an anonymous list when it runs; the script uses the
  // same name.
  if (name == "_" && parser_)
    name = "_QIRO_ANON_CONS_" + std::to_string(parser_->connames().anonymousCounter() + 1);
  name = pythonName(name, false);
  // Loop names start empty for each statement and are left empty after it.
  loopNames_.clear();
  // A ConstraintList is declared, and each row then adds to it inside Python loops that follow the
  // forall nesting.
  std::string text = "model.${name} = pyo.ConstraintList()\n" + constraintListText(child(root, 1), 0);
  loopNames_.clear();
  // The ${name} slot of every row is filled at once with the list's name.
  replaceAll(text, "${name}", name);
  return text;
}

}  // namespace core
