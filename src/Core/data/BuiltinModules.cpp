/*
 * Implements the built-in module functions and the registry that finds them by name. read_csv
 * evaluates each argument to text, routes it by keyword into reader settings, then configures a
 * CSVReader and reads the file before handing it back. Ones and Zeros only validate their
 * arguments into a list of extents. The registry holds two unnamed modules, so an unqualified
 * lookup tries the IO functions before the linear-algebra ones. Argument helpers turn texts into
 * integers, column lists and encodings, throwing typed exceptions on bad input.
 */
#include "Core/data/BuiltinModules.h"

#include <fmt/format.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "Core/data/CSVReader.h"
#include "Core/interp/ParserException.h"
#include "Core/values/Exception.h"
#include "workspace/Utilities.h"

namespace core {

namespace {

// Any node other than a NameExpr gives an empty view, which readCsv then compares against the
// keywords like any other name.
std::string_view argumentName(const HIRNode& arg) {
  if (const auto* named = dynamic_cast<const NameExpr*>(&arg)) return named->name;
  return {};
}

// The leading decimal integer of a text, as std::stol reads it: blanks and
// a sign may come first, reading stops at the first other character. False
// without a digit or outside the 64-bit range.
bool leadingInteger(std::string_view text, int64_t& out) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  // Only one sign is taken, so "--3" fails at the next check.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // Text with no digit after the blanks and sign, such as " +" or "x12", gives false and leaves
  // out untouched.
  if (i == text.size() || !std::isdigit(static_cast<unsigned char>(text[i]))) return false;
  uint64_t value = 0;
  constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - '0');
    if (value > kLimit) return false;
  }
  // Example: "  -42abc" reads the digits 4 and 2, stops at 'a', and stores -42.
  out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
  return true;
}

// header and skip: a 32-bit integer at the start of the text.
int32_t lineNumberArgument(const std::string& text) {
  int64_t value = 0;
  // Because reading stops at the first non-digit, "3.7" gives 3, while "abc" raises the TypeError.
  if (!leadingInteger(text, value) || value < std::numeric_limits<int32_t>::min() ||
      value > std::numeric_limits<int32_t>::max())
    throw Exception(TypeError,
                    fmt::format("value should be integer, but you set to {}, will set to -1 no header",
                                text));
  return static_cast<int32_t>(value);
}

// use_col and keys: the text cut at commas, empty pieces dropped, each piece
// a column number.
void appendColumns(std::vector<uint64_t>& columns, const std::string& keyword,
                   const std::string& text) {
  std::size_t start = 0;
  // Using <= lets the piece after the last comma be read; after that piece, start becomes size()+1
  // and the loop ends. Example: "0,,2," yields columns 0 and 2.
  while (start <= text.size()) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    const std::string piece = text.substr(start, comma - start);
    start = comma + 1;
    if (piece.empty()) continue;
    int64_t value = 0;
    // A negative piece such as "-1" is refused here, while "1x" is accepted as column 1.
    if (!leadingInteger(piece, value) || value < 0)
      throw std::invalid_argument(fmt::format("{}: '{}' is not a column number", keyword, piece));
    columns.push_back(static_cast<uint64_t>(value));
  }
}

// Only these exact spellings match: "Utf-8" gets the warning and falls back to UTF-8.
int32_t encodingArgument(const std::string& text) {
  if (text == "gbk" || text == "GBK") return CSVReader::GBK;
  if (text == "utf-8" || text == "UTF-8" || text == "utf8" || text == "UTF8") return CSVReader::UTF8;
  std::cerr << "Warning: not supported encoding: " << text
            << ", try to use utf-8 as default. Supported encodings are GBK and UTF-8.\n";
  return CSVReader::UTF8;
}

std::any shapeOf(const ArgumentList& args, const char* function) {
  try {
    ShapeArgs shape = parseShapeArgs(args);
    // No arguments leaves the std::any empty rather than holding a null ShapeArgs.
    return shape ? std::any(std::move(shape)) : std::any();
  } catch (const ParserException&) {
    throw;
  } catch (const Exception& e) {
    throw Exception(ShapeError, fmt::format("{}() calling error.: {}", function, e.message()));
  } catch (const std::exception& e) {
    throw Exception(ShapeError, fmt::format("{}() calling error.: {}", function, e.what()));
  }
}

}  // namespace

// ---- modules ----

BuiltinModuleFunction IOModule::findFunction(std::string_view name) const {
  // Case-sensitive, so "READ_CSV" finds nothing.
  return name == "read_csv" ? builtinReadCsv : nullptr;
}

BuiltinModuleFunction LAModule::findFunction(std::string_view name) const {
  // Only the capitalised names: "zeros" returns null here.
  if (name == "Zeros") return builtinZeros;
  if (name == "Ones") return builtinOnes;
  return nullptr;
}

ModuleRegistry::ModuleRegistry() {
  // Both names are empty, so findModule("") returns the IOModule.
  modules_.push_back(std::make_unique<IOModule>(""));
  modules_.push_back(std::make_unique<LAModule>(""));
}

const Module* ModuleRegistry::findModule(std::string_view name) const {
  for (const auto& module : modules_)
    if (module->name() == name) return module.get();
  return nullptr;
}

BuiltinModuleFunction ModuleRegistry::findFunction(std::string_view module,
                                                   std::string_view name) const {
  if (!module.empty()) {
    // With a named module there is no fallback: a function missing from that module gives null
    // even if another module has it.
    const Module* found = findModule(module);
    return found ? found->findFunction(name) : nullptr;
  }
  // The IOModule is consulted first because it was pushed first in the constructor.
  for (const auto& m : modules_)
    if (BuiltinModuleFunction f = m->findFunction(name)) return f;
  return nullptr;
}

// ---- read_csv ----

const std::string& readCsvHelp() {
  // Built once on first call; every later call returns the same string.
  static const std::string help =
      "\n"
      "read the csv document, e.g.\n"
      "    read_csv(intput = \"data_path\", sep=',', delimiter=',', header=-1, use_col=\"0,1\", "
      "comment='#');\n"
      "\n"
      "    - input the input file name with full path\n"
      "    - sep : separator the split the line, the default is ',' for csv data\n"
      "            - if sep = \"\\t;,\" , parser select ONE of the character as separator, from the "
      "first line\n"
      "    - delimiter: alias for sep\n"
      "    - header, the header line, start with 0, default value is -1, which means data don't "
      "have a header\n"
      "    - comment, if row starts with the comment str, this row will be ignore,default value "
      "is empty string.\n"
      "               only support single comment string, e.g comment=\"#\", comment=\"//\", not "
      "work for comment=\"#|//\"\n"
      "    - use_col, a string of integer separated by , we any use m columns\n"
      "    - skip = n , skip top n lines\n"
      "\n";
  return help;
}

namespace {

std::string csvPath(const std::string& name, const std::string& besideDir) {
  // An absolute name, an empty name or an empty besideDir is used as given.
  if (besideDir.empty() || name.empty() || name[0] == '/') return name;
  if (pathExists(name)) return name;
  std::string beside = besideDir + name;
  // If neither place exists, the name is returned as written, so the open error names the file the
  // user wrote. Example: besideDir "/m/" and "d.csv" missing from the current directory but
  // present at "/m/d.csv" gives "/m/d.csv".
  return pathExists(beside) ? beside : name;
}

}  // namespace

std::shared_ptr<CSVReader> readCsv(const ArgumentList& args, const std::string& besideDir) {
  std::string input;
  bool inputGiven = false;
  std::string delimiter = ",";
  int32_t header = -1;
  int32_t skip = -1;
  std::string comment;
  std::string pattern;
  std::vector<uint64_t> useColumns;
  std::vector<uint64_t> keyColumns;
  int32_t encoding = CSVReader::UTF8;
  for (const std::shared_ptr<HIRNode>& arg : args) {
    const std::string_view name = argumentName(*arg);
    // Every value is evaluated before its keyword is checked, so an unknown keyword's value is
    // still evaluated before the KeyError.
    const std::string text = literalText(arg->eval());
    if (name == kPositionalArgument) {
      // The later of input= and the first positional argument wins: input="a" followed by
      // positional "b" reads "b". Any further positional arguments are ignored.
      if (!inputGiven) input = text;
      inputGiven = true;
    } else if (name == "input") {
      input = text;
    } else if (name == "sep" || name == "delimiter") {
      delimiter = text;
    } else if (name == "header") {
      header = lineNumberArgument(text);
    } else if (name == "use_col") {
      // Repeated use_col arguments accumulate: use_col="0" then use_col="2" selects columns 0 and
      // 2.
      appendColumns(useColumns, "use_col", text);
    } else if (name == "comment") {
      comment = text;
    } else if (name == "skip") {
      skip = lineNumberArgument(text);
    } else if (name == "pattern") {
      pattern = text;
    } else if (name == "keys") {
      appendColumns(keyColumns, "keys", text);
    } else if (name == "encoding") {
      encoding = encodingArgument(text);
    } else {
      throw Exception(KeyError, fmt::format("parameter key {} is wrong\n{}", name, readCsvHelp()));
    }
  }
  // Checked only after the loop, so a wrong keyword still throws even when no input is given.
  if (input.empty()) return nullptr;
  auto reader = std::make_shared<CSVReader>();
  reader->setFilePath(csvPath(input, besideDir))
      .setComment(comment)
      .setUseColumns(useColumns)
      .setDelimiter(delimiter)
      .setHeader(header)
      .setSkip(skip)
      .setPattern(pattern)
      .setIndexColumns(keyColumns)
      .setEncode(encoding);
  // read() runs after every setter, since it reads the settings they stored.
  reader->read();
  return reader;
}

std::any builtinReadCsv(const ArgumentList& args) {
  // No besideDir is passed, so a relative name resolves only from the current directory.
  std::shared_ptr<CSVReader> reader = readCsv(args);
  return reader ? std::any(std::move(reader)) : std::any();
}

// ---- Ones and Zeros ----

ShapeArgs parseShapeArgs(const ArgumentList& args) {
  if (args.empty()) return nullptr;
  auto shape = std::make_shared<std::vector<uint64_t>>();
  for (const std::shared_ptr<HIRNode>& arg : args) {
    const LiteralValue value = arg->eval();
    const double* x = std::get_if<double>(&value);
    if (x == nullptr) throw Exception(ShapeError, "shape should be a numeric value.");
    // Rejects fractions such as 2.5 and also NaN, because NaN never compares equal to itself; an
    // infinity passes this check.
    if (std::floor(*x) != std::ceil(*x)) throw Exception(ShapeError, "shape should be a integer.");
    // Written as !(x > 0) so that 0, negatives and any NaN all fail.
    if (!(*x > 0)) throw Exception(ShapeError, "shape should > 0.");
    // Far beyond any count a shape may hold; the cell count check refuses it.
    constexpr double kHuge = 9.0e18;
    // Clamped before the cast because converting a double beyond uint64_t's range is undefined.
    // Example: 1e19 or infinity becomes 9000000000000000000.
    shape->push_back(*x > kHuge ? static_cast<uint64_t>(kHuge) : static_cast<uint64_t>(*x));
  }
  return shape;
}

std::any builtinOnes(const ArgumentList& args) { return shapeOf(args, "ones"); }

std::any builtinZeros(const ArgumentList& args) { return shapeOf(args, "zeros"); }

char parseCsvPattern(const std::string& pattern, std::size_t i) {
  if (pattern.empty()) return 0;
  // "s+" and "n+" apply to every column whatever i is.
  if (pattern == "s+") return 's';
  if (pattern == "n+") return 'n';
  // Example: with "nsn", i=1 gives 's', while i=5 or an upper-case 'N' falls through to the
  // warning and 's'.
  if (i < pattern.size() && (pattern[i] == 'n' || pattern[i] == 's')) return pattern[i];
  std::cerr << "Warning: cannot parse pattern:" << pattern << " at position " << i
            << ", use 's'(i.e. std::string) as default pattern.\n";
  return 's';
}

}  // namespace core
