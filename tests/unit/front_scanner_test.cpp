/*
 * Checks the scanner that cuts workspace text into tokens, using tokenDump to list each token's
 * kind, value and line.column range. Cases cover operators, numbers, keyword spellings, line
 * breaks, comments and embedded code blocks, then errors with their codes and column spans. Names
 * fills a workspace with symbols of each type, name kinds set through setNameKind and defines of
 * several kinds. Against it, tests show that an identifier's token depends on what it names and on
 * a pending declaration keyword the parser keeps between chunks. Remaining tests cover per-model
 * name storage, newline modes, the host locale, tokens far longer than one buffer fill and read
 * failures turned into exceptions.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "Core/front/BaseParser.h"
#include "Core/front/Scanner.h"
#include "Core/interp/ParserException.h"
#include "Core/values/Define.h"
#include "Core/values/Exception.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/StringStore.h"
#include "Core/values/SymbolType.h"
#include "workspace/Workspace.h"

#include "support/CommaLocale.h"
#include "support/TestSupport.h"
#include "support/TokenDump.h"

namespace {

using testsupport::tokenDump;
using Tokens = std::vector<std::string>;

// Input text and the dump lines tokenDump is expected to return for it, end of file included.
struct TokenCase {
  std::string text;
  Tokens tokens;
};

TEST(Scanner, CutsTextIntoTokens) {
  // Ranges are line.column with an exclusive end. In "x '" the quote token spans 1.2-1.4, taking
  // in the blank before it. In "1.5e+2" the value 150 spans all six characters, 1.1-1.7.
  const TokenCase cases[] = {
      // A quote after an operand is the transpose; after a number it starts
      // a string only when the line closes it.
      {"x'", {"name \"x\" at 1.1-1.2", "' at 1.2-1.3", "end of file at 1.3"}},
      {"x '", {"name \"x\" at 1.1-1.2", "' at 1.2-1.4", "end of file at 1.4"}},
      {"(a+b)'",
       {"( at 1.1-1.2", "name \"a\" at 1.2-1.3", "+ at 1.3-1.4", "name \"b\" at 1.4-1.5",
        ") at 1.5-1.6", "' at 1.6-1.7", "end of file at 1.7"}},
      {"2'", {"number 2 at 1.1-1.2", "' at 1.2-1.3", "end of file at 1.3"}},
      {"2 'a b'", {"number 2 at 1.1-1.2", "string \"a b\" at 1.3-1.8", "end of file at 1.8"}},
      {"f'x' \"y\"", {"fstring \"'x\" at 1.1-1.5", "string \"y\" at 1.6-1.9",
                      "end of file at 1.9"}},
      // Numbers.
      {"1..3",
       {"number 1 at 1.1-1.2", "until at 1.2-1.4", "number 3 at 1.4-1.5", "end of file at 1.5"}},
      {"1.", {"number 1 at 1.1-1.2", ". at 1.2-1.3", "end of file at 1.3"}},
      {"1.5e+2", {"number 150 at 1.1-1.7", "end of file at 1.7"}},
      {".5e-3", {"number 0.0005 at 1.1-1.6", "end of file at 1.6"}},
      {"1d5 2.5D-1", {"number 100000 at 1.1-1.4", "number 0.25 at 1.5-1.11", "end of file at 1.11"}},
      {"2.5e-310", {"number 2.5e-310 at 1.1-1.9", "end of file at 1.9"}},
      // Keywords are whole identifiers, in one capitalisation.
      {"subject\tto", {"subto at 1.1-1.11", "end of file at 1.11"}},
      {"subject   to", {"subto at 1.1-1.13", "end of file at 1.13"}},
      {"st s.t.", {"subto at 1.1-1.3", "subto at 1.4-1.8", "end of file at 1.8"}},
      // The spellings ending in a letter end at a word boundary.
      {"subject totalcost s.tx",
       {"name \"subject\" at 1.1-1.8", "name \"totalcost\" at 1.9-1.18", "name \"s\" at 1.19-1.20",
        ". at 1.20-1.21", "name \"tx\" at 1.21-1.23", "end of file at 1.23"}},
      {"sets forall2 subjectto Pi IIS",
       {"name \"sets\" at 1.1-1.5", "name \"forall2\" at 1.6-1.13",
        "name \"subjectto\" at 1.14-1.23", "name \"Pi\" at 1.24-1.26", "name \"IIS\" at 1.27-1.30",
        "end of file at 1.30"}},
      {"pi PI Iis mod modulo sum",
       {"pi|PI at 1.1-1.3", "pi|PI at 1.4-1.6", "iis at 1.7-1.10", "mod|module at 1.11-1.14",
        "mod|module at 1.15-1.21", "SUM at 1.22-1.25", "end of file at 1.25"}},
      {"a .* b ./ c .^ d ** e ^ f \\ g >> h",
       {"name \"a\" at 1.1-1.2", ".* at 1.3-1.5", "name \"b\" at 1.6-1.7", "./ at 1.8-1.10",
        "name \"c\" at 1.11-1.12", "ELEMENT_POW at 1.13-1.15", "name \"d\" at 1.16-1.17",
        "**|^ at 1.18-1.20", "name \"e\" at 1.21-1.22", "**|^ at 1.23-1.24",
        "name \"f\" at 1.25-1.26", "WITHOUT at 1.27-1.28", "name \"g\" at 1.29-1.30",
        ">> at 1.31-1.33", "name \"h\" at 1.34-1.35", "end of file at 1.35"}},
      {"scale", {"SCALE 0 at 1.1-1.6", "end of file at 1.6"}},
      // Line breaks, comments.
      {"a\r\nb\rc\nd",
       {"name \"a\" at 1.1-1.2", "name \"b\" at 2.1-2.2", "name \"c\" at 3.1-3.2",
        "name \"d\" at 4.1-4.2", "end of file at 4.2"}},
      {"# c", {"end of file at 1.1-1.4"}},
      {"a; # c", {"name \"a\" at 1.1-1.2", "; at 1.2-1.3", "end of file at 1.4-1.7"}},
      // Code blocks end at the first whole word "end".
      {"@code print(1) end",
       {"@name \"@code\" at 1.1-1.6", "EMBED_CODE_BLOCK \" print(1) \" at 1.6-1.19",
        "end of file at 1.19"}},
      {"@c x.append(1) end y",
       {"@name \"@c\" at 1.1-1.3", "EMBED_CODE_BLOCK \" x.append(1) \" at 1.3-1.19",
        "name \"y\" at 1.20-1.21", "end of file at 1.21"}},
      // Line breaks inside a block move the location down.
      {"@c\nif x: end\r\nend", {"@name \"@c\" at 1.1-1.3",
                                "EMBED_CODE_BLOCK \"\\nif x: \" at 1.3-2.10",
                                "END at 3.1-3.4", "end of file at 3.4"}},
  };
  // Each case scans in a fresh workspace, so no pending keyword or name carries over.
  for (const auto& c : cases) {
    core::Workspace ws("m");
    EXPECT_EQ(tokenDump(ws, c.text), c.tokens) << c.text;
  }
}

struct ErrorCase {
  std::string text;
  int code;
  std::string message;
  int beginColumn;
  int endColumn;
};

// Checks that scanning text raises a positioned error of this code and
// message at these columns of line 1.
void expectScanError(core::Workspace& ws, const ErrorCase& c) {
  // tokenDump stops at the first error by throwing, so returning normally means the case failed.
  try {
    tokenDump(ws, c.text);
    ADD_FAILURE() << "no error for " << c.text;
  } catch (const core::ParserException& e) {
    EXPECT_EQ(e.code(), c.code) << c.text;
    EXPECT_EQ(e.message(), c.message) << c.text;
    EXPECT_EQ(e.location().begin.column, c.beginColumn) << c.text;
    EXPECT_EQ(e.location().end.column, c.endColumn) << c.text;
  }
}

TEST(Scanner, RejectsTextNoRuleAccepts) {
  // In "x = \"open" the unterminated string is reported at its opening quote, columns 5-6. In "x =
  // 2x;" the bad number spans 5-7, digit and letter together. Without an end, "@c print(1)" fails
  // on the blank after @c, at column 3.
  const ErrorCase cases[] = {
      {"a $", core::SyntaxError, "invalid character $", 3, 4},
      {"\xC3\xA9", core::SyntaxError,
       "invalid character \\xC3: names are made of ASCII letters, digits and `_`; other characters "
       "stand only in quoted texts and comments",
       1, 2},
      {"x = \"open", core::SyntaxError, "invalid character \"", 5, 6},
      {"@ x", core::SyntaxError, "invalid character @", 1, 2},
      {"\x01", core::SyntaxError, "invalid character \\x01", 1, 2},
      // A code block without "end".
      {"@c print(1)", core::SyntaxError, "invalid character  ", 3, 4},
      // A number is read whole or not at all.
      {"x = 2x;", core::SyntaxError, "invalid number `2x`", 5, 7},
      {"1d5e", core::SyntaxError, "invalid number `1d5e`", 1, 5},
      {"4_0", core::SyntaxError, "invalid number `4_0`", 1, 4},
      {".5e3", core::SyntaxError, "invalid number `.5e3`", 1, 5},
      {".5e+-3", core::SyntaxError, "invalid number `.5e+-3`", 1, 7},
      // Beyond the range of a double, as the data readers say it.
      {"x <= 1e400", core::ValueError,
       "`1e400` is beyond the range of a double (magnitudes from about 4.9e-324 to 1.8e308, and 0)",
       6, 11},
      {"2 * 1D-400", core::ValueError,
       "`1D-400` is beyond the range of a double (magnitudes from about 4.9e-324 to 1.8e308, and 0)",
       5, 11},
  };
  for (const auto& c : cases) {
    core::Workspace ws("m");
    expectScanError(ws, c);
  }
  // errorText gives the formatted report: file, line and column, the echoed line, a caret under
  // column 1 and the coded message.
  core::Workspace ws("m");
  EXPECT_EQ(testsupport::errorText([&] { tokenDump(ws, "$"); }),
            "*** File \"<stdin>\", line 1, column 1\n"
            "***   $\n"
            "      ^\n"
            "SyntaxError: invalid character $");
}

// A workspace with a name of every classification.
struct Names {
  // One pseudo set is shared by every symbol added below.
  Names() {
    core::SetPtr pseudo = core::makeSetPseudo();
    const std::pair<const char*, int> symbols[] = {
        {"S", core::SetType},          {"U", core::NoneType},
        {"T", core::TermType},         {"N", core::NumberType},
        {"Q", core::StringType},       {"P", core::TensorType},
        {"V", core::VarType},          {"W", core::VarSolvedType},
        {"M", core::MatrixVarType},    {"MS", core::MatrixVarSolvedType},
        {"K", core::MatrixNumberType}, {"C", core::ConstraintType},
        {"O", core::ObjectiveType},
    };
    // Every symbol is added with the same shared pseudo set and the same remaining arguments; only
    // the name and type differ.
    for (const auto& [name, type] : symbols) ws.symbols().addSymbol(name, type, pseudo, 1, nullptr);
    const std::pair<const char*, int> kinds[] = {{"k1", 1}, {"k2", 2}, {"k3", 3}, {"k4", 4},
                                                 {"k5", 5}, {"k7", 7}, {"k8", 8}, {"k9", 9},
                                                 {"k10", 10}, {"k11", 11}};
    // These names get only a name kind, not a symbol entry.
    for (const auto& [name, kind] : kinds) ws.parser().setNameKind(name, kind);
    // Registers defines d0 through d5 with kinds 0 through 5, each name interned first.
    for (int kind = 0; kind <= 5; ++kind)
      ws.parser().add(core::internString(("d" + std::to_string(kind)).c_str()), kind);
  }
  core::Workspace ws{"m"};
};

TEST(Scanner, ClassifiesIdentifiers) {
  // All cases share one Names workspace, so each case's tokens depend on what earlier cases left
  // pending.
  Names n;
  const TokenCase cases[] = {
      {"S N Q P V W MS M C O",
       {"set symbol S at 1.1-1.2", "const symbol N at 1.3-1.4", "const symbol Q at 1.5-1.6",
        "const symbol P at 1.7-1.8", "variable symbol V at 1.9-1.10",
        "solved variable symbol W at 1.11-1.12", "solved variable symbol MS at 1.13-1.15",
        "ndvariable symbol M at 1.16-1.17", "constraint symbol C at 1.18-1.19",
        "objective symbol O at 1.20-1.21", "end of file at 1.21"}},
      {"k1 k2 k3 k4 k7 k8 k9 k10 k5 k11",
       {"logical symbol name \"k1\" at 1.1-1.3", "set symbol name \"k2\" at 1.4-1.6",
        "var symbol name \"k3\" at 1.7-1.9", "const symbol name \"k4\" at 1.10-1.12",
        "tensor symbol name \"k7\" at 1.13-1.15", "struct symbol \"k8\" at 1.16-1.18",
        "struct symbol \"k9\" at 1.19-1.21", "duck symbol \"k10\" at 1.22-1.25",
        "name \"k5\" at 1.26-1.28", "name \"k11\" at 1.29-1.32", "end of file at 1.32"}},
      {"d0 d1 d2 d3 d4",
       {"CONSTDEF d0 at 1.1-1.3", "CONSTDEF d1 at 1.4-1.6", "BOOLDEF d2 at 1.7-1.9",
        "SETDEF d3 at 1.10-1.12", "VARDEF d4 at 1.13-1.15", "end of file at 1.15"}},
      // After "let" a name is plain, whatever it names.
      {"let S S", {"let at 1.1-1.4", "name \"S\" at 1.5-1.6", "set symbol S at 1.7-1.8",
                   "end of file at 1.8"}},
      // A declared name must be new; built-in functions are never checked.
      {"set x var det sum",
       {"set at 1.1-1.4", "name \"x\" at 1.5-1.6", "var at 1.7-1.10",
        "func name \"det\" at 1.11-1.14", "SUM at 1.15-1.18", "end of file at 1.18"}},
      {"param k4 S", {"param at 1.1-1.6", "const symbol name \"k4\" at 1.7-1.9",
                      "set symbol S at 1.10-1.11", "end of file at 1.11"}},
  };
  // T, K and U are absent from the lists above because scanning them raises the errors checked
  // next.
  for (const auto& c : cases) EXPECT_EQ(tokenDump(n.ws, c.text), c.tokens) << c.text;

  // d5 is registered as a define yet still raises not defined. In "var  d1" the two blanks put d1
  // at columns 6-8.
  const ErrorCase errors[] = {
      {"U", core::NameError, "symbol U not initialised", 1, 2},
      {"T", core::NameError, "name 'T' is not defined", 1, 2},
      {"K", core::NameError, "name 'K' is not defined", 1, 2},
      {"d5", core::NameError, "name 'd5' is not defined", 1, 3},
      {"set S", core::NameError, "name `S` already in use", 5, 6},
      {"var  d1", core::NameError, "name `d1` already in use", 6, 8},
  };
  for (const auto& c : errors) expectScanError(n.ws, c);
  // The clash clears the keyword before it is raised.
  EXPECT_EQ(n.ws.parser().lastDeclKeyword(), 0);
}

TEST(Scanner, KeepsTheDeclarationKeywordForTheNextName) {
  Names n;
  // The pending keyword is read back through lastDeclKeyword after each dump; 0 means none.
  core::BaseParser& p = n.ws.parser();
  // A function name leaves "let" in force.
  EXPECT_EQ(tokenDump(n.ws, "let sin"),
            (Tokens{"let at 1.1-1.4", "func name \"sin\" at 1.5-1.8", "end of file at 1.8"}));
  // A function name does not consume let, so it stays pending after the chunk ends.
  EXPECT_EQ(p.lastDeclKeyword(), core::Parser::token::LET);
  // ... into the next chunk, where it makes the symbol's name plain.
  EXPECT_EQ(tokenDump(n.ws, "S"), (Tokens{"name \"S\" at 1.1-1.2", "end of file at 1.2"}));
  EXPECT_EQ(p.lastDeclKeyword(), 0);

  // A number does not consume the keyword either, so MINIMIZE stays pending.
  EXPECT_EQ(tokenDump(n.ws, "minimize 3"),
            (Tokens{"minimize at 1.1-1.9", "number 3 at 1.10-1.11", "end of file at 1.11"}));
  EXPECT_EQ(p.lastDeclKeyword(), core::Parser::token::MINIMIZE);

  // "def" registers a new define of kind 0.
  EXPECT_EQ(tokenDump(n.ws, "def f f"), (Tokens{"def at 1.1-1.4", "DEFNAME f at 1.5-1.6",
                                               "CONSTDEF f at 1.7-1.8", "end of file at 1.8"}));
  // find is qualified with DefineManager to name that base's lookup explicitly.
  ASSERT_NE(p.DefineManager::find("f"), nullptr);
  EXPECT_EQ(p.DefineManager::find("f")->kind(), 0);
}

TEST(Scanner, StoresEachNameOnceInItsModel) {
  core::Workspace ws("m");
  // The baseline is measured after a first dump rather than assumed, since other names may be
  // stored too.
  tokenDump(ws, "alpha beta");
  const std::size_t stored = ws.names()->size();
  for (int i = 0; i < 3; ++i) tokenDump(ws, "alpha beta alpha @beta");
  // The repeated dumps reuse alpha and beta; the @-prefixed spelling is stored as a distinct name.
  EXPECT_EQ(ws.names()->size(), stored + 1);  // only "@beta" is new
  // Another model keeps names of its own.
  core::Workspace other("n");
  tokenDump(other, "alpha");
  // The workspace for model n starts its own store, and scanning there leaves m's count unchanged.
  EXPECT_EQ(other.names()->size(), 1u);
  EXPECT_EQ(ws.names()->size(), stored + 1);
}

TEST(Scanner, LineBreaksAreTokensInDataSections) {
  core::Workspace ws("m");
  ws.parser().pushNewlineMode(3);
  EXPECT_EQ(tokenDump(ws, "1\r\n2"), (Tokens{"number 1 at 1.1-1.2", "newline at 2.1",
                                            "number 2 at 2.1-2.2", "end of file at 2.2"}));
  // A mode pushed on top takes over; with 1 on top, the break is plain space again, yet lines
  // still count.
  ws.parser().pushNewlineMode(1);
  EXPECT_EQ(tokenDump(ws, "1\n2"),
            (Tokens{"number 1 at 1.1-1.2", "number 2 at 2.1-2.2", "end of file at 2.2"}));
}

TEST(Scanner, NumbersIgnoreTheHostLocale) {
  // The locale is changed only for this scope; 1.5 must still come out as one number over three
  // columns.
  testsupport::CommaLocaleScope comma;
  core::Workspace ws("m");
  EXPECT_EQ(tokenDump(ws, "1.5"), (Tokens{"number 1.5 at 1.1-1.4", "end of file at 1.4"}));
}

// A stream buffer whose reads fail.
// Tokens many times longer than the scanner's first buffer come out whole,
// with the positions of what follows them.
TEST(Scanner, LongTokensSpanManyRefills) {
  core::Workspace ws("m");
  // The quoted string is 300002 characters, so it ends at column 300003. The 200000 blanks put x
  // at 500003. The comment after it is skipped up to the line break, leaving y at 2.1.
  const std::string text(300000, 'a');
  const std::string blanks(200000, ' ');
  EXPECT_EQ(tokenDump(ws, "\"" + text + "\"" + blanks + "x #" + text + "\ny"),
            (Tokens{"string \"" + text + "\" at 1.1-1.300003",
                    "name \"x\" at 1.500003-1.500004", "name \"y\" at 2.1-2.2",
                    "end of file at 2.2"}));
}

// Any read from this buffer throws std::ios_base::failure instead of returning characters.
class FailingBuffer : public std::streambuf {
 protected:
  int_type underflow() override { throw std::ios_base::failure("disk gone"); }
};

// The scanner's fatal conditions are errors, and the process goes on.
TEST(Scanner, FatalConditionsAreErrors) {
  core::Workspace ws("m");
  // The chunk is started before a Scanner is built by hand over the workspace's parser.
  testsupport::startChunk(ws, "x");
  FailingBuffer buffer;
  std::istream input(&buffer);
  core::Scanner scanner(input, ws.parser());
  // The stream failure surfaces from lex as an IOReadError exception rather than ending the
  // process.
  testsupport::expectError([&] { scanner.lex(); }, core::IOReadError,
                           "IOReadError: input in flex scanner failed");

  std::istringstream text("x");
  core::Scanner other(text, ws.parser());
  // Calling the base yylex entry raises FatalError with flex's own message, again as an exception.
  testsupport::expectError([&] { other.yylex(); }, core::FatalError,
                           "FatalError: yyFlexLexer::yylex invoked but %option yyclass used");
}

}  // namespace
