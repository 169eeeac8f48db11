/* The rules of the scanner of the model language (core::Scanner::lex).
 *
 * Longest match wins; between rules matching the same length the earlier
 * one wins, so the keywords come before the identifier rule. Every matched
 * text, skipped or not, moves the end of the running location over its
 * bytes (YY_USER_ACTION); each call of lex() first moves the begin to the
 * end. Identifiers, ")" and "]" enter AFTER_OPERAND, where a quote is the
 * transpose operator; everything else is scanned again in INITIAL. An
 * "@name" enters CODE_BLOCK, which collects text up to the first whole
 * word "end" (a word standing alone, not the end of "append"); the line
 * breaks inside a block move the location down like any other.
 */

%option c++ prefix="core_" yyclass="core::Scanner"
%option noyywrap nodefault never-interactive nounput noinput
%option warn full 8bit

%{
#include <cstring>
#include <string>

#include "Core/front/BaseParser.h"
#include "Core/front/Scanner.h"

#undef YY_DECL
#define YY_DECL core::Parser::symbol_type core::Scanner::lex()
#define YY_USER_ACTION location().columns(yyleng);
#define yyterminate() return Parser::make_YYEOF(location())
// Each refill reads as much as the buffer has room for. A token longer than
// the buffer (a long string, comment or run of blanks) doubles it, and every
// refill scans the token so far again; reading only a few kilobytes at a
// time would make that rescan quadratic in the token's length.
#define YY_READ_BUF_SIZE (1 << 30)

using core::Parser;
%}

%x CODE_BLOCK
%x AFTER_OPERAND

DIGITS      [0-9]+
IDENT       [A-Za-z_][A-Za-z0-9_]*

%%

%{
  location().step();
%}

  /* Declaration keywords: the scanner remembers the last one read. */
"set"            return declarationKeyword(Parser::token::SET);
"param"          return declarationKeyword(Parser::token::PARAM);
"var"            return declarationKeyword(Parser::token::VAR);
"minimize"       return declarationKeyword(Parser::token::MINIMIZE);
"maximize"       return declarationKeyword(Parser::token::MAXIMIZE);
"subto"|"st"|"st."|"s.t"|"s.t."|"subject"[ \t]+"to" {
                 return declarationKeyword(Parser::token::SUBTO); }
  /* The spellings that end in a letter end at a word boundary:
     "subject totalcost" is the identifier "subject" then "totalcost". */
"subject"[ \t]+"to"[A-Za-z0-9_]+ |
"s.t"[A-Za-z0-9_]+ {
                 const int word = yytext[0] == 's' && yytext[1] == '.' ? 1 : 7;
                 location().columns(word - yyleng);
                 yyless(word);
                 BEGIN(AFTER_OPERAND);
                 return identifier({yytext, std::size_t(word)}); }
"let"            return declarationKeyword(Parser::token::LET);
"sos"            return declarationKeyword(Parser::token::SOS);
"tree"           return declarationKeyword(Parser::token::TREE);
"def"            return declarationKeyword(Parser::token::DEF);

  /* Other keywords. */
"break"          return Parser::make_BREAK(location());
"continue"       return Parser::make_CONTINUE(location());
"from"           return Parser::make_FROM(location());
"in"             return Parser::make_IN(location());
"with"           return Parser::make_KW_WITH(location());
"do"             return Parser::make_KW_DO(location());
"binary"         return Parser::make_BINARY(location());
"true"           return Parser::make_TRUE(location());
"false"          return Parser::make_FALSE(location());
"integer"        return Parser::make_INTEGER(location());
"real"           return Parser::make_REAL(location());
"while"          return Parser::make_WHILE(location());
"exists"         return Parser::make_EXISTS(location());
"to"             return Parser::make_TO(location());
"by"             return Parser::make_BY(location());
"div"            return Parser::make_DIV(location());
"read"           return Parser::make_READ(location());
"as"             return Parser::make_AS(location());
"skip"           return Parser::make_SKIP(location());
"use"            return Parser::make_USE(location());
"comment"        return Parser::make_COMMENT(location());
"include"        return Parser::make_INCLUDE(location());
"priority"       return Parser::make_PRIORITY(location());
"startval"       return Parser::make_STARTVAL(location());
"default"        return Parser::make_DEFAULT(location());
"print"          return Parser::make_PRINT(location());
"expand"         return Parser::make_EXPAND(location());
"export"         return Parser::make_EXPORT(location());
"check"          return Parser::make_CHECK(location());
"infinity"       return Parser::make_INF(location());
"type1"          return Parser::make_TYPE1(location());
"type2"          return Parser::make_TYPE2(location());
"implicit"       return Parser::make_IMPLICIT(location());
"len"            return Parser::make_LEN(location());
"substr"         return Parser::make_SUBSTR(location());
"match"          return Parser::make_MATCH(location());
"suffix"         return Parser::make_SUFFIX(location());
"stage"          return Parser::make_STAGE(location());
"stages"         return Parser::make_STAGES(location());
"using"          return Parser::make_USING(location());
"scenario"       return Parser::make_SCENARIO(location());
"probability"    return Parser::make_PROBABILITY(location());
"random"         return Parser::make_RANDOM(location());
"expectation"    return Parser::make_EXPECTATION(location());
"variance"       return Parser::make_VARIANCE(location());
"block"          return Parser::make_BLOCK(location());
"shape"          return Parser::make_SHAPE(location());
"function"       return Parser::make_FUNCTION(location());
"return"         return Parser::make_RETURN(location());
"alldiff"        return Parser::make_ALLDIFF(location());
"alldisjoint"    return Parser::make_ALLDISJOINT(location());
"atmost"         return Parser::make_ATMOST(location());
"atleast"        return Parser::make_ATLEAST(location());
"exactly"        return Parser::make_EXACTLY(location());
"countof"        return Parser::make_COUNTOF(location());
"Timer"          return Parser::make_TIMER(location());
"not"            return Parser::make_NOT(location());
"and"            return Parser::make_AND(location());
"or"             return Parser::make_OR(location());
"xor"            return Parser::make_XOR(location());
"partition"      return Parser::make_PARTITION(location());
"import"|"Import" return Parser::make_IMPORT(location());
"sum"            return Parser::make_SUM(location());
"prod"           return Parser::make_PROD(location());
"norm1"          return Parser::make_NORM_ONE(location());
"norm2"          return Parser::make_NORM_TWO(location());
"for"|"forall"   return Parser::make_FORALL(location());
"if"             return Parser::make_IF(location());
"then"           return Parser::make_THEN(location());
"elif"           return Parser::make_ELIF(location());
"else"           return Parser::make_ELSE(location());
"end"            return Parser::make_END(location());
"self"           return Parser::make_SELF(location());
"setof"          return Parser::make_SETOF(location());
"union"          return Parser::make_UNION(location());
"inter"          return Parser::make_INTER(location());
"symdiff"        return Parser::make_SYMDIFF(location());
"cross"          return Parser::make_CROSS(location());
"proj"           return Parser::make_PROJ(location());
"without"        return Parser::make_WITHOUT(location());
"min"            return Parser::make_MIN(location());
"max"            return Parser::make_MAX(location());
"argmin"         return Parser::make_ARGMIN(location());
"argmax"         return Parser::make_ARGMAX(location());
"card"           return Parser::make_CARD(location());
"subsets"        return Parser::make_SUBSETS(location());
"powerset"       return Parser::make_POWERSET(location());
"indexset"       return Parser::make_INDEXSET(location());
"uniform"        return Parser::make_UNIFORM(location());
"ord"            return Parser::make_ORD(location());
"Iis"            return Parser::make_IIS(location());
"scale"          return Parser::make_SCALE(0, location());
"separate"       return Parser::make_SEPARATE(0, location());
"checkonly"      return Parser::make_CHECKONLY(0, location());
"indicator"      return Parser::make_INDICATOR(0, location());
"mod"|"modulo"   return Parser::make_MOD(location());
"pi"|"PI"        return Parser::make_PI(location());

  /* Operators and punctuation. */
"+"              return Parser::make_PLUS(location());
"-"              return Parser::make_MINUS(location());
"*"              return Parser::make_TIMES(location());
"/"              return Parser::make_DIVIDE(location());
"%"              return Parser::make_PERCENT(location());
"!"              return Parser::make_EXCLAIM(location());
"++"             return Parser::make_INCREMENT(location());
"--"             return Parser::make_DECREMENT(location());
"+="             return Parser::make_PLUS_ASSIGN(location());
"-="             return Parser::make_MINUS_ASSIGN(location());
"*="             return Parser::make_TIMES_ASSIGN(location());
"/="             return Parser::make_DIVIDE_ASSIGN(location());
":="             return Parser::make_COLON_EQUAL(location());
"="              return Parser::make_EQUAL(location());
"=="             return Parser::make_EQ(location());
"!="             return Parser::make_NE(location());
"<="             return Parser::make_LE(location());
">="             return Parser::make_GE(location());
"<"              return Parser::make_LT(location());
">"              return Parser::make_GT(location());
"."              return Parser::make_DOT(location());
":"              return Parser::make_COLON(location());
".*"             return Parser::make_ELEMENT_TIMES(location());
"./"             return Parser::make_ELEMENT_DIVIDE(location());
".^"             return Parser::make_ELEMENT_POW(location());
".."             return Parser::make_UNTIL(location());
"\\"             return Parser::make_WITHOUT(location());
">>"             return Parser::make_APPEND(location());
"**"|"^"         return Parser::make_POWER(location());
"|"              return Parser::make_BAR(location());
"("              return Parser::make_LPAREN(location());
")"              { BEGIN(AFTER_OPERAND); return Parser::make_RPAREN(location()); }
"["              return Parser::make_LBRACKET(location());
"]"              { BEGIN(AFTER_OPERAND); return Parser::make_RBRACKET(location()); }
"{"              return Parser::make_LBRACE(location());
"}"              return Parser::make_RBRACE(location());
","              return Parser::make_COMMA(location());
";"              return Parser::make_SEMICOLON(location());

  /* Numbers: d and D are exponent letters as e and E are. A number must
     be read whole: one directly followed by a letter, a digit or an
     underscore is an error, and so is a text the rules take that is no
     number (".5e+-3"). */
{DIGITS}(\.{DIGITS})?([eEdD][+-]?{DIGITS})? {
                 return numberToken({yytext, std::size_t(yyleng)}); }
\.{DIGITS}([eEdD][+-]-?{DIGITS})? {
                 return numberToken({yytext, std::size_t(yyleng)}); }
{DIGITS}(\.{DIGITS})?([eEdD][+-]?{DIGITS})?[A-Za-z_][A-Za-z0-9_]* |
\.{DIGITS}([eEdD][+-]-?{DIGITS})?[A-Za-z_][A-Za-z0-9_]* {
                 invalidNumber({yytext, std::size_t(yyleng)}); }

  /* Strings hold their text as written, without escapes or line breaks. */
\"[^"\r\n]*\"    return Parser::make_STRING(std::string(yytext + 1, yyleng - 2), location());
'[^'\r\n]*'      return Parser::make_STRING(std::string(yytext + 1, yyleng - 2), location());
f'[^'\r\n]*'     return Parser::make_FSTRING(std::string(yytext + 1, yyleng - 2), location());
"'"              return Parser::make_QUOTE(location());

{IDENT}          { BEGIN(AFTER_OPERAND); return identifier({yytext, std::size_t(yyleng)}); }

"@"{IDENT}       {
                 BEGIN(CODE_BLOCK);
                 block_.clear();
                 return Parser::make_AT_NAME(state_->intern({yytext, std::size_t(yyleng)}),
                                             location()); }

  /* A comment leaves the begin of the location where it began. */
"#"[^\n]*        ;
[ \t]+           location().step();
\r\n|\n|\r       { if (lineBreak()) return Parser::make_NEWLINE(location()); }

.                invalidCharacter(static_cast<unsigned char>(yytext[0]));

<AFTER_OPERAND>[ \t]*"'" {
                 BEGIN(INITIAL);
                 // After the words of a command line a quote opens a text
                 // (option presolve '0'): no word is transposed.
                 if (quoteOpensText()) {
                   location().columns(-yyleng);
                   yyless(0);
                 } else {
                   return Parser::make_QUOTE(location());
                 } }
<AFTER_OPERAND>.|\n {
                 location().columns(-1);
                 BEGIN(INITIAL);
                 yyless(0); }

<CODE_BLOCK>[A-Za-z0-9_]+ {
                 if (yyleng == 3 && std::memcmp(yytext, "end", 3) == 0) {
                   BEGIN(INITIAL);
                   const std::string_view text = state_->intern(block_);
                   block_.clear();
                   return Parser::make_EMBED_CODE_BLOCK(text, location());
                 }
                 block_.append(yytext, yyleng); }
<CODE_BLOCK>[^A-Za-z0-9_]+ blockText({yytext, std::size_t(yyleng)});
<CODE_BLOCK><<EOF>> {
                 // No "end" follows: the block's first character is one
                 // that no rule accepts.
                 if (block_.empty()) return Parser::make_YYEOF(location());
                 SourceLocation first = location();
                 first.end = first.begin;
                 first.columns(1);
                 invalidCharacter(static_cast<unsigned char>(block_[0]), first); }

<INITIAL,AFTER_OPERAND><<EOF>> return Parser::make_YYEOF(location());

%%
