#pragma once
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Core/Forward.h"
#include "Core/interp/SourceLocation.h"

// A generator of program text from the statements of a model.
class CodeGenerator {
 public:
  virtual std::string generate() = 0;

 protected:
  CodeGenerator() = default;
  CodeGenerator(const CodeGenerator&) = default;
  CodeGenerator& operator=(const CodeGenerator&) = default;
  ~CodeGenerator() = default;
};

namespace core {

// The generator of Pyomo scripts, one per parser state. While the parser
// setting "pygen" is "on", the parser hands it every statement before the
// statement runs (translate) and commits the text once the statement has run
// without error; after each completed run the parser writes the whole script
// (output): the header, every committed entry, the footer.
//
// The translation reads code trees only: it recognises nodes by their
// handlers and reads the preset values of leaves. Each emitter returns the
// text of its own kind of statement and the empty text for any other; the
// translation chains return the text of an operand. Where the script could
// not say what the model says (an operand, a statement form or a name without
// a faithful Pyomo form), the translation throws Untranslated, and the
// statement's entry becomes a comment and a raise of NotImplementedError, so
// that the script stays valid Python and never runs another model.
class PyomoGen : public CodeGenerator {
 public:
  // One statement's contribution, kept aside while the statement runs.
  struct Entry {
    std::string text;
    // Names for the footer's printouts (declared variables).
    std::vector<std::string> printNames;
    // The script's own functions the text calls (k...Helper bits).
    unsigned helpers = 0;
  };
  // The script's own functions: _qiro_row, which turns a row that Python
  // worked out to True or False into a form Pyomo takes, and _qiro_range,
  // the members of a range whose ends the script works out.
  static constexpr unsigned kRowHelper = 1;
  static constexpr unsigned kRangeHelper = 2;
  // (key text, value text) pairs in source order.
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  // The texts of an index set: the pattern's names joined with ",", the set
  // text, and the condition text (always empty: a condition is refused).
  struct IndexSetParts {
    std::string pattern;
    std::string set;
    std::string condition;
  };
  // The texts of a two-dimensional data table: the column keys joined with
  // ",", and per row its key text (a tuple for several elements) and its
  // values joined with ","; columns and cells hold the same texts apart.
  struct MatrixTable {
    std::string header;
    std::vector<std::string> rowKeys;
    std::vector<std::string> rowValues;
    std::vector<std::string> columns;
    std::vector<std::vector<std::string>> cells;
  };
  // Raised inside the translation for a statement the script cannot state
  // faithfully; the message is the reason.
  class Untranslated : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
  };

  explicit PyomoGen(BaseParser* parser) : parser_(parser) {}

  // Nothing calls it; the script is written by output.
  std::string generate() override { return std::string(); }

  // Translates one whole statement, which begins at begin (its file name,
  // line and column; a position without file name serves hand-made trees).
  // Returns the entry to commit once the statement has run, or nothing for a
  // statement that adds nothing to the script (prints, loops, commands,
  // assignments). A statement without translation, or one whose tree cannot
  // be read, gives the untranslated entry and writes its message to standard
  // error as a warning. Tabs of the entry become four blanks.
  std::optional<Entry> translate(const CodeNodePtr& root, const SourcePosition& begin = {});
  // Appends a translated statement's entry to the script.
  void commit(Entry entry);
  // Writes the header, every entry followed by a line break (the stream
  // flushed after each) and the footer; returns 0.
  int output(std::ostream& out);
  static std::string header();
  std::string footer() const;

  const std::vector<std::string>& lines() const noexcept { return lines_; }
  const std::vector<std::string>& printNames() const noexcept { return printNames_; }
  // The loop indices the number chain met since the last clear, each once,
  // in order of first appearance.
  std::vector<std::string>& localNames() noexcept { return localNames_; }
  // Footer names of the statement being translated; translate moves them
  // into its entry.
  std::vector<std::string>& pendingPrintNames() noexcept { return pendingPrintNames_; }

  // Text functions.
  // Replaces every occurrence of placeholder in the text as it was; the
  // inserted values are never searched. Returns text.
  static std::string& replaceAll(std::string& text, std::string_view placeholder,
                                 std::string_view value);
  // Replaces the first occurrence only.
  static std::string& replaceFirst(std::string& text, std::string_view placeholder,
                                   std::string_view value);
  static std::string join(std::string_view separator, const std::vector<std::string>& pieces);
  // Keeps empty pieces: "a,,b," gives four pieces, "" one.
  static std::vector<std::string> split(std::string_view text, std::string_view separator);
  // "{k:v,...}"; a key holding "," but no "(" is wrapped in parentheses; the
  // value alone for a single pair with an empty key; "" for no pairs.
  static std::string dictLiteral(const Pairs& pairs);
  std::string elementListText(const CodeNodePtr& node);
  // The empty text for a missing condition (i_bool_true); a condition is
  // refused, since the script would iterate over the whole set.
  static std::string conditionText(const CodeNodePtr& node);
  // A number that reads back as the same double; "infinity"/"-infinity" for
  // the largest doubles.
  static std::string numberText(double value);
  // A Python string literal in double quotes; refused for a text that is
  // not UTF-8.
  static std::string stringLiteral(std::string_view text);
  // The same for a message: a byte that is not UTF-8 shows as its number.
  static std::string displayLiteral(std::string_view text);
  // The name as the script writes it: a component of the model (local
  // false) or a loop index (local true). A name that would clash (a Python
  // keyword, an attribute of a Pyomo model, a name the script binds itself)
  // and every name that ends with "_q" gets the ending "_q", so that two
  // names stay two; refused when it is no Python name at all.
  static std::string pythonName(std::string_view name, bool local);

  // Number chain.
  std::string exprText(const CodeNodePtr& node);
  std::string productText(const CodeNodePtr& node);
  std::string negationText(const CodeNodePtr& node);
  std::string aggregateText(const CodeNodePtr& node);
  std::string atomText(const CodeNodePtr& node);
  // A read of a named value (a bare name an assignment bound).
  static bool isNamedRead(const CodeNodePtr& node);
  // The value the name holds now, when the statement that reads it runs:
  // a number, a text or a set of them; refused for any other value.
  std::string namedValueText(const CodeNodePtr& node);
  // The members of a set as a Python list, in the set's order; a member of
  // several elements as a tuple.
  std::string membersText(const Set& set);
  // The number of a number leaf or of a named number; nothing otherwise.
  std::optional<double> knownNumber(const CodeNodePtr& node);
  // Term chain.
  std::string termText(const CodeNodePtr& node);
  std::string termProductText(const CodeNodePtr& node);
  std::string termNegationText(const CodeNodePtr& node);
  std::string termSumText(const CodeNodePtr& node);
  std::string termAtomText(const CodeNodePtr& node);
  // Tuples and index sets.
  std::string tupleText(const CodeNodePtr& node);
  void collectElements(const CodeNodePtr& node, std::vector<std::string>& out);
  void collectTupleElements(const CodeNodePtr& node, std::vector<std::string>& out);
  // The loop names of an index pattern tuple.
  std::vector<std::string> patternNames(const CodeNodePtr& node);
  // " for (i,j) in SET" / " for i in SET".
  std::string idxSetText(const CodeNodePtr& node);

  // Sets.
  std::string emitSet(const CodeNodePtr& root);
  IndexSetParts indexSetParts(const CodeNodePtr& node);
  std::string tupleElementsText(const CodeNodePtr& node);
  // A dict key: the elements, in parentheses when there are several.
  std::string keyText(const CodeNodePtr& node);
  std::pair<std::string, std::string> setEntryPair(const CodeNodePtr& node);
  void collectSetEntries(const CodeNodePtr& node, Pairs& pairs);
  std::string setEntryListText(const CodeNodePtr& node);
  std::string setExprText(const CodeNodePtr& node);
  std::string setIndexedUnionText(const CodeNodePtr& node);
  std::string setProductText(const CodeNodePtr& node);
  std::string setAtomText(const CodeNodePtr& node);
  // The left operand of set operators as a Pyomo set: a list is wrapped.
  static std::string setOperand(std::string text);
  // A range (i_set_range, i_set_range2) with its members in its order.
  std::string rangeText(const CodeNodePtr& node);

  // Parameters.
  std::string emitParam(const CodeNodePtr& root);
  std::pair<std::string, std::string> entryPair(const CodeNodePtr& node);
  void collectEntries(const CodeNodePtr& node, Pairs& pairs);
  void collectMatrixRows(const CodeNodePtr& node, MatrixTable& table);
  // A row key of several elements as a tuple.
  static std::string rowKeyText(const std::vector<std::string>& elements);
  static std::string tableFunctionBody(const MatrixTable& table, const std::string& indent);
  std::string paramDataText(const CodeNodePtr& node);

  // Variables.
  std::string emitVar(const CodeNodePtr& root);
  // "infinity"/"-infinity" for an infinite bound leaf, the number chain's
  // text for a bound expression.
  std::string boundText(const CodeNodePtr& node);
  std::string upperBoundText(const CodeNodePtr& node) { return boundText(node); }

  // Objectives.
  std::string emitObjective(const CodeNodePtr& root);

  // Constraints. Rows keep the placeholder "${name}"; rows and loops at
  // depth d are indented by d tabs.
  std::string emitConstraint(const CodeNodePtr& root);
  std::string constraintListText(const CodeNodePtr& node, int depth);
  std::string constraintRowText(const CodeNodePtr& node, int depth);
  std::string forallText(const CodeNodePtr& node, int depth);
  static std::string relationText(const CodeNodePtr& node);

 private:
  // The generator's lists and its parser state.
  std::vector<std::string> lines_;
  std::vector<std::string> printNames_;
  std::vector<std::string> localNames_;
  BaseParser* parser_;
  std::vector<std::string> pendingPrintNames_;
  // Parentheses open in the operand being translated.
  int depth_ = 0;
  // The indices the enclosing loops of a constraint bind.
  std::vector<std::string> loopNames_;
  // The script's own functions the statement being translated calls, and
  // those the committed entries define.
  unsigned pendingHelpers_ = 0;
  unsigned definedHelpers_ = 0;
  // Sums open in the row being translated, and whether a variable of the
  // row stands outside every sum.
  int sumDepth_ = 0;
  bool variableOutsideSum_ = false;

  // Counts one level of parentheses; refuses operands nested deeper than
  // the interpreter evaluates.
  class Nesting {
   public:
    explicit Nesting(int& depth);
    ~Nesting() { --depth_; }
    Nesting(const Nesting&) = delete;
    Nesting& operator=(const Nesting&) = delete;

   private:
    int& depth_;
  };

  // Runs the emitters over the root; empty for a statement that adds
  // nothing. Throws Untranslated.
  std::string emit(const CodeNodePtr& root);
  // Refuses a statement whose loop indices are not all among bound.
  void requireBound(const std::vector<std::string>& bound) const;
  MatrixTable matrixTable(const CodeNodePtr& node);
};

}  // namespace core
