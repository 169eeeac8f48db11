#pragma once
// What a syntax error can say of the words around it: what a reserved word
// is, and which statement keyword a misspelt word is near.

#include <string>
#include <string_view>

#include "Core/front/Parser.h"

namespace core {

// What the reserved word of a token is, for the message that refuses it as
// a name ("the product operator"); null for a token that is no reserved
// word (punctuation, numbers, texts, names and the names of declared
// things).
const char* reservedWordRole(Parser::symbol_kind_type kind);

// Whether the token is one of the declaration keywords after which a name
// is declared: set, param, var, minimize, maximize, subto, let, sos, tree,
// def.
bool declaresName(int kind);

// Whether the token can be a word of a command line: a name, a text, a
// number or the name of something declared.
bool isCommandWordToken(int kind);

// Whether word is a command of model text (display, solve, option, write,
// ...): such a word may begin a statement.
bool isCommandWord(std::string_view word);

// The statement keyword or command word that word is a near misspelling of
// (one edit for words up to four letters, two for longer ones; a swap of
// two neighbouring letters is one edit; with oneEdit, one edit for every
// word); a word that differs from a keyword only in capitals is that
// keyword. Empty when none is that near.
std::string_view nearestStatementWord(std::string_view word, bool oneEdit = false);

// The error of an unknown word at the start of a statement: a command of
// the shell that model text has no statement for ("model", "reset", ...) is
// said to be one (with oneEdit, only when it is near a statement word, as
// "model" is to "mode"); another word is told the statement word it is near
// (nearestStatementWord with oneEdit). Empty when neither applies.
std::string unknownStartHint(std::string_view word, bool oneEdit = false);

}  // namespace core
