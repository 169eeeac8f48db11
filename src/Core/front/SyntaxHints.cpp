/*
 * Builds the hints that syntax and name errors give: the role a reserved token plays, whether a
 * token or word can stand in a command line, and which statement word or declared name a misspelt
 * word is near. All the near-miss lookups share editDistance, which counts a swap of neighbouring
 * letters as one edit. They allow one edit for words of up to four letters and two for longer
 * ones, unless the caller narrows this to one. nearestStatementWord feeds unknownStartHint, while
 * undeclaredNameMessage scans the workspace's symbol registry with its own filters instead of
 * using nearestWithin.
 */
#include "Core/front/SyntaxHints.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <vector>

#include "Core/front/NameHints.h"
#include "Core/values/SymbolRegistry.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

using K = Parser::symbol_kind;

// The words a statement of model text can begin with, in the order a tie
// between two equally near ones is decided.
constexpr std::string_view kStatementWords[] = {
    "set",   "param",    "var",   "minimize", "maximize", "subto",  "let",
    "def",   "sos",      "print", "check",    "expand",   "include", "forall",
    "for",   "if",       "while", "break",    "continue", "solve",  "display",
    "option", "write",   "cd",    "close",    "mode",     "help",   "pwd",
};

// Kept apart for isCommandWord; every one of these also appears in kStatementWords, so they take
// part in misspelling hints as well.
constexpr std::string_view kCommandWords[] = {"display", "solve", "help",  "pwd", "cd",
                                              "close",   "mode",  "write", "option"};

// Edits that turn a into b: insertions, deletions, replacements and swaps
// of two neighbouring letters.
std::size_t editDistance(std::string_view a, std::string_view b) {
  const std::size_t n = a.size();
  const std::size_t m = b.size();
  // A full (n+1)×(m+1) table, so cost grows with the product of the lengths; cell [i][j] holds the
  // edits between the first i letters of a and the first j letters of b.
  std::vector<std::vector<std::size_t>> d(n + 1, std::vector<std::size_t>(m + 1));
  for (std::size_t i = 0; i <= n; ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= m; ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= n; ++i) {
    for (std::size_t j = 1; j <= m; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swapped pair counts as one edit but is not edited again afterwards, so "prnit" to
      // "print" costs 1, where inserts, deletes and replacements alone would cost 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[n][m];
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
  // Sizes are compared first because the three-iterator std::equal reads as many letters of b as a
  // has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The candidate nearest to word within allowed edits (the first of equal
// ones); empty when none is that near.
template <class Words>
std::string_view nearestWithin(std::string_view word, const Words& candidates,
                               std::size_t allowed) {
  std::string_view best;
  // Starting one above the allowance lets any candidate within it win; the strict < keeps the
  // earliest of equal distances, which is why the order of kStatementWords decides ties.
  std::size_t bestDistance = allowed + 1;
  for (const std::string_view candidate : candidates) {
    const std::size_t d = editDistance(word, candidate);
    if (d < bestDistance) {
      best = candidate;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace

const char* reservedWordRole(Parser::symbol_kind_type kind) {
  // Every kind not listed here, including the name, number, text and declared-symbol tokens, falls
  // to the default and gives null.
  switch (kind) {
    case K::S_SET:
    case K::S_PARAM:
    case K::S_VAR:
    case K::S_LET:
    case K::S_SOS:
    case K::S_TREE:
    case K::S_DEF: return "a declaration keyword";
    case K::S_MINIMIZE:
    case K::S_MAXIMIZE: return "an objective keyword";
    case K::S_SUBTO: return "the constraint keyword";
    case K::S_CHECK:
    case K::S_EXPAND:
    case K::S_PRINT:
    case K::S_SIMPLIFY:
    case K::S_EXPORT:
    case K::S_INCLUDE:
    case K::S_IMPORT:
    case K::S_FROM:
    case K::S_FUNCTION:
    case K::S_RETURN:
    case K::S_BLOCK: return "a statement keyword";
    case K::S_BINARY:
    case K::S_INTEGER:
    case K::S_REAL:
    case K::S_IMPLICIT: return "a variable type";
    case K::S_TRUE:
    case K::S_FALSE: return "a truth value";
    case K::S_PI: return "the number pi";
    case K::S_INF: return "the number infinity";
    case K::S_KW_DO:
    case K::S_KW_WITH:
    case K::S_IN:
    case K::S_TO:
    case K::S_BY: return "a keyword of index sets";
    case K::S_FORALL:
    case K::S_WHILE:
    case K::S_IF:
    case K::S_THEN:
    case K::S_ELSE:
    case K::S_ELIF:
    case K::S_END:
    case K::S_BREAK:
    case K::S_CONTINUE: return "a control keyword";
    case K::S_EXISTS: return "a quantifier";
    case K::S_PRIORITY:
    case K::S_STARTVAL:
    case K::S_DEFAULT: return "a keyword of declarations";
    case K::S_AND:
    case K::S_OR:
    case K::S_XOR:
    case K::S_NOT: return "a logical operator";
    case K::S_SUM: return "the sum operator";
    case K::S_PROD: return "the product operator";
    case K::S_MIN: return "the minimum operator";
    case K::S_MAX: return "the maximum operator";
    case K::S_ARGMIN: return "the argmin operator";
    case K::S_ARGMAX: return "the argmax operator";
    case K::S_NORM_ONE:
    case K::S_NORM_TWO: return "a norm";
    case K::S_INTER:
    case K::S_UNION:
    case K::S_CROSS:
    case K::S_SYMDIFF:
    case K::S_WITHOUT:
    case K::S_PROJ:
    case K::S_SETOF: return "a set operator";
    case K::S_MOD:
    case K::S_DIV: return "an arithmetic operator";
    case K::S_CARD:
    case K::S_ROUND:
    case K::S_FLOOR:
    case K::S_CEIL:
    case K::S_UNIFORM:
    case K::S_ORD:
    case K::S_SUBSETS:
    case K::S_INDEXSET:
    case K::S_POWERSET:
    case K::S_PARTITION:
    case K::S_LEN:
    case K::S_SUBSTR:
    case K::S_SHAPE:
    case K::S_COUNTOF:
    case K::S_FUNC_NAME: return "a built-in function";
    case K::S_READ:
    case K::S_MATCH:
    case K::S_AS:
    case K::S_SKIP:
    case K::S_USE:
    case K::S_COMMENT: return "a keyword of read statements";
    case K::S_TYPE1:
    case K::S_TYPE2: return "a kind of special ordered set";
    case K::S_ALLDIFF:
    case K::S_ALLDISJOINT:
    case K::S_ATMOST:
    case K::S_ATLEAST:
    case K::S_EXACTLY: return "a constraint form";
    case K::S_SCALE:
    case K::S_SEPARATE:
    case K::S_CHECKONLY:
    case K::S_INDICATOR: return "a constraint attribute";
    case K::S_DEXPR:
    case K::S_STAGE:
    case K::S_STAGES:
    case K::S_USING:
    case K::S_SCENARIO:
    case K::S_PROBABILITY:
    case K::S_RANDOM:
    case K::S_EXPECTATION:
    case K::S_VARIANCE: return "a keyword of stochastic models";
    case K::S_SELF:
    case K::S_SUFFIX:
    case K::S_IIS:
    case K::S_TIMER: return "a keyword";
    default: return nullptr;
  }
}

bool declaresName(int kind) {
  // This set is wider than the keywords whose names the scanner checks as new: minimize, maximize
  // and subto also count here.
  switch (kind) {
    case K::S_SET:
    case K::S_PARAM:
    case K::S_VAR:
    case K::S_MINIMIZE:
    case K::S_MAXIMIZE:
    case K::S_SUBTO:
    case K::S_LET:
    case K::S_SOS:
    case K::S_TREE:
    case K::S_DEF: return true;
    default: return false;
  }
}

bool isCommandWordToken(int kind) {
  // Covers every kind that a name, text or number can be lexed as, including each declared-symbol
  // and define token, so a word counts whatever it currently names.
  switch (kind) {
    case K::S_NAME:
    case K::S_STRING:
    case K::S_NUMBER:
    case K::S_FUNC_NAME:
    case K::S_CONST_SYMBOL:
    case K::S_VARIABLE_SYMBOL:
    case K::S_NDVARIABLE_SYMBOL:
    case K::S_SOLVED_VARIABLE_SYMBOL:
    case K::S_SOLVED_NDVARIABLE_SYMBOL:
    case K::S_NUMBER_SYMBOL:
    case K::S_STRING_SYMBOL:
    case K::S_SET_SYMBOL:
    case K::S_CONSTRAINT_SYMBOL:
    case K::S_OBJECTIVE_SYMBOL:
    case K::S_LOGICAL_SYMBOL_NAME:
    case K::S_CONST_SYMBOL_NAME:
    case K::S_SET_SYMBOL_NAME:
    case K::S_VAR_SYMBOL_NAME:
    case K::S_TENSOR_SYMBOL_NAME:
    case K::S_STRUCT_SYMBOL:
    case K::S_DUCK_SYMBOL:
    case K::S_CONSTDEF:
    case K::S_BOOLDEF:
    case K::S_SETDEF:
    case K::S_VARDEF:
    case K::S_DEFNAME: return true;
    default: return false;
  }
}

bool isCommandWord(std::string_view word) {
  // A linear search over nine words, compared exactly, so "Display" is not a command word.
  return std::find(std::begin(kCommandWords), std::end(kCommandWords), word) !=
         std::end(kCommandWords);
}

std::string_view nearestStatementWord(std::string_view word, bool oneEdit) {
  // "subject" without its "to" is a name of its own, and so is
  // "subjectto".
  std::string lower(word);
  // The lowered copy serves only the exact matches below; the distance search works on word as
  // written.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Both spellings return the two-word form.
  if (lower == "subject" || lower == "subjectto") return "subject to";
  // Keywords are written in small letters: "SET", "Var".
  for (const std::string_view candidate : kStatementWords)
    if (lower == candidate) return candidate;
  // A command word of three letters or fewer is too short to be taken for
  // a misspelling ("c", "foo").
  if (oneEdit && word.size() < 4) return {};
  // Example: "slove" has five letters, so two edits are allowed; "solve" is one swap away and wins
  // over any farther word. With oneEdit, every word gets only one edit.
  return nearestWithin(word, kStatementWords, word.size() <= 4 || oneEdit ? 1 : 2);
}

std::string unknownStartHint(std::string_view word, bool oneEdit) {
  // The shell's own commands that model text has no statement for.
  // A command line of one (reset model;) near no statement word is left to
  // the command, which ignores it with a warning.
  static constexpr std::string_view kShellOnly[] = {"model", "clear", "reset", "version", "exit"};
  // This is computed before the shell check because, with oneEdit, the shell message needs a
  // nearby statement word: "model" is one edit from "mode", so it still gets the shell message.
  const std::string_view near = nearestStatementWord(word, oneEdit);
  // Without oneEdit, a shell-only word always gets the shell message, near or not; the word must
  // match exactly, in small letters.
  if (std::find(std::begin(kShellOnly), std::end(kShellOnly), word) != std::end(kShellOnly) &&
      (!oneEdit || !near.empty()))
    return fmt::format("unknown word `{}` at the start of a statement: `{}` is a command of the "
                       "shell, not of model text",
                       word, word);
  if (near.empty()) return {};
  return fmt::format("unknown word `{}` at the start of a statement; did you mean `{}`?", word,
                     near);
}

std::string_view nearestOf(std::string_view word, std::initializer_list<std::string_view> candidates) {
  // Uses the same allowance as statement words, but with no case folding and no first-letter rule;
  // a tie keeps the earlier candidate in the list.
  return nearestWithin(word, candidates, word.size() <= 4 ? 1 : 2);
}

std::string undeclaredNameMessage(const Workspace* workspace, std::string_view name) {
  std::string message = fmt::format("name `{}` is not declared", name);
  // With no workspace there is nothing to compare against, so only the plain message is returned.
  if (!workspace) return message;
  const std::size_t allowed = name.size() <= 4 ? 1 : 2;
  std::string_view best;
  std::size_t bestDistance = allowed + 1;
  // Ties between equally near names go to whichever the registry lists first.
  for (const auto& [declared, symbol] : workspace->symbols().symbols()) {
    // The system's own symbols (_ncons, ...) are no user's near miss.
    if (declared.empty() || declared[0] == '_' || declared.find("@@") != std::string::npos)
      continue;
    // A short name is near another only when both begin alike ("w" and
    // "wt", not "w" and "I").
    if (name.size() <= 4 && std::tolower(static_cast<unsigned char>(declared[0])) !=
                                std::tolower(static_cast<unsigned char>(name[0])))
      continue;
    // A name that differs only in case is the nearest of all ("P1" is
    // "p1", before "P6").
    const std::size_t d = sameIgnoringCase(name, declared) ? 0 : editDistance(name, declared);
    if (d < bestDistance) {
      best = declared;
      bestDistance = d;
    }
  }
  // best views a registry key; fmt::format copies it into the message before returning.
  if (!best.empty()) message += fmt::format("; did you mean `{}`?", best);
  return message;
}

}  // namespace core
