#pragma once
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Core/front/HIRNode.h"

namespace core {

class CSVReader;

// The built-in functions that make data rather than numbers: read_csv reads
// a CSV file into a table, Ones and Zeros give the shape of a vector or
// matrix. They are grouped into modules, and the modules into the registry
// a parser state owns; parameter declarations look them up by name.

// A function of a built-in module: takes the call's arguments (each a
// NameExpr carrying its keyword, or kPositionalArgument) and returns what it
// made, empty when nothing.
using BuiltinModuleFunction = std::any (*)(const ArgumentList& args);

// A named group of built-in functions.
class Module {
 public:
  explicit Module(std::string name) : name_(std::move(name)) {}
  virtual ~Module() = default;
  Module(const Module&) = delete;
  Module& operator=(const Module&) = delete;

  // The function of that exact name, or null.
  virtual BuiltinModuleFunction findFunction(std::string_view name) const = 0;
  const std::string& name() const noexcept { return name_; }

 private:
  std::string name_;
};

// read_csv.
class IOModule : public Module {
 public:
  using Module::Module;
  BuiltinModuleFunction findFunction(std::string_view name) const override;
};

// Ones and Zeros (the lower-case ones and zeros are constant-expression
// builders, not module functions).
class LAModule : public Module {
 public:
  using Module::Module;
  BuiltinModuleFunction findFunction(std::string_view name) const override;
};

// The modules of a parser state: an IOModule, then an LAModule, both with an
// empty name.
class ModuleRegistry {
 public:
  ModuleRegistry();
  ModuleRegistry(const ModuleRegistry&) = delete;
  ModuleRegistry& operator=(const ModuleRegistry&) = delete;

  // The first module of that name, or null.
  const Module* findModule(std::string_view name) const;
  // With a module name, that module's function (null without such a
  // module); with an empty one, the first module's in registry order that
  // knows the name. Null when none does.
  BuiltinModuleFunction findFunction(std::string_view module, std::string_view name) const;

 private:
  std::vector<std::unique_ptr<Module>> modules_;
};

// The shape a call of Ones or Zeros asks for.
using ShapeArgs = std::shared_ptr<std::vector<uint64_t>>;

// read_csv: the reader made and read by readCsv, in a std::shared_ptr<
// CSVReader>; empty when the call names no input. Failures of the call pass
// as they are.
std::any builtinReadCsv(const ArgumentList& args);
// Ones and Zeros: the shape of parseShapeArgs as a ShapeArgs; empty without
// arguments. A failure other than a positioned one becomes ShapeError
// "ones() calling error." (or "zeros() ..."), followed by ": " and its own
// message.
std::any builtinOnes(const ArgumentList& args);
std::any builtinZeros(const ArgumentList& args);

// Reads the call's arguments (the first positional one, or "input", is the
// file; "sep"/"delimiter", "header", "use_col", "comment", "skip",
// "pattern", "keys", "encoding") and reads the file into a new reader. Null
// when no input is given: then no file is touched. KeyError for another
// keyword (with the help text), TypeError for a header or skip that is no
// 32-bit integer, std::invalid_argument for a column that is no
// non-negative integer, and the reader's failures. A relative file name
// that names nothing from the current directory is looked up in
// besideDir (a directory with its final '/', or empty for none): the
// directory of the model file that holds the call.
std::shared_ptr<CSVReader> readCsv(const ArgumentList& args, const std::string& besideDir = {});
// The help text of read_csv.
const std::string& readCsvHelp();

// The extents the arguments give, each a whole number above 0 (ShapeError
// otherwise); null without arguments.
ShapeArgs parseShapeArgs(const ArgumentList& args);

// The type letter of column i under a read_csv pattern: 0 for an empty
// pattern; 's' or 'n' for every column under "s+" or "n+"; else the letter
// at position i when it is 'n' or 's', and otherwise 's' after a warning on
// standard error.
char parseCsvPattern(const std::string& pattern, std::size_t i);

}  // namespace core
