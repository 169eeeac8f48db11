#include "workspace/Workspace.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Core/algebra/TensorToScalar.h"
#include "Core/interp/Stmt.h"
#include "Core/values/Exception.h"
#include "Core/values/Entry.h"
#include "Core/values/SetPseudo.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"
#include "workspace/SolverRegistry.h"
#include "workspace/Utilities.h"

namespace core {

Workspace::Workspace(const std::string& modelName)
    : store_(modelName), parser_(&store_, this) {
  setOption("model_name", modelName);
  // The built-in symbols share one pseudo set and have no default entry.
  // "@@" collects the entries of auxiliary variables; "_con" and "_ncons"
  // number the model's constraints.
  SetPtr pseudo = makeSetPseudo();
  symbols_.addSymbol("@@", VarType, pseudo, 100, nullptr);
  symbols_.addSymbol("_con", ConstraintType, pseudo, 10000000, nullptr);
  symbols_.addSymbol("_ncons", NumberType, pseudo, 1, nullptr)
      ->addEntry(makeNumberEntry(makeEmptyTuple(0), 0.0));
}

Workspace::~Workspace() = default;

void Workspace::setModelName(const std::string& value) {
  const auto slash = value.rfind('/');
  const std::string base = slash == std::string::npos ? value : value.substr(slash + 1);
  modelName_ = stripExtension(base);
  modelDir_ = slash == std::string::npos ? std::string() : value.substr(0, slash);
  store_.name = modelName_;
}

void Workspace::setSolver(const std::string& value) {
  std::string lower = value;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (!findSolver(solverRegistry(), lower))
    throw Exception(ValueError, "unsupported solver " + value);
  solverName_ = std::move(lower);
}

void Workspace::addSolverPaths(const std::string& value) {
  for (std::string field : splitString(value, ';', false)) {
    if (!pathExists(field)) {
      std::fprintf(stderr, "Warning: path %s does not exist\n", field.c_str());
      continue;
    }
    if (!isDirectory(field)) {
      std::fprintf(stderr, "Warning: path %s must be a directory\n", field.c_str());
      continue;
    }
    std::replace(field.begin(), field.end(), '\\', '/');
    if (field.back() != '/') field += '/';
    addSolverPath(field);
  }
}

void Workspace::addSolverPath(const std::string& dir) {
  if (std::find(solverPaths_.begin(), solverPaths_.end(), dir) == solverPaths_.end())
    solverPaths_.push_back(dir);
}

void Workspace::setOption(const std::string& key, const std::string& value) {
  if (key == "model_name" || key == "modelname") {
    setModelName(value);
  } else if (key == "solver") {
    setSolver(value);
  } else if (key == "solver_path" || key == "solverpath") {
    addSolverPaths(value);
  } else if (key == "solver_options" || key == "solveroptions") {
    solverOptions_.push_back(value);
    if (solverName_.empty()) solverName_ = kDefaultSolver;
  } else if (key == "solver_output") {
    solverOutput_ = std::stoi(value) != 0;
  } else if (key == "local_path" || key == "localpath") {
    if (::chdir(value.c_str()) != 0)
      throw Exception(RuntimeError, "cannot change current directory to " + value);
  } else if (key == "debug_level" || key == "debuglevel") {
    parser_.setDebugLevel(std::stoi(value));
  } else if (key == "presolve") {
    const int n = std::stoi(value);
    const int level = n == 0 ? 1 : (n == -1 ? 3 : 0);
    parser_.setPresolve(level);
    store_.setPresolveMode(level);
  } else {
    throw Exception(AttributeError, "unrecognized parameter " + key);
  }
}

bool Workspace::isModelEmpty() const {
  return store_.variables.empty() && store_.constraints.empty() && store_.sosets.empty() &&
         store_.objectives.empty();
}

void Workspace::tensorToScalar() { TensorToScalar(&parser_).convert(store_); }

void Workspace::queueChunk(const std::string& filename, const std::string& text, int firstLine) {
  stmts_.push_back(std::make_shared<Stmt>(ChunkStmt, filename, text, firstLine));
}

void Workspace::eval(const std::string& text) {
  if (!text.empty()) queueChunk("<stdin>", text, 1);
  if (nextStmt_ == stmts_.size()) throw Exception(Warning, "empty statements");
  // Statements may queue and run further chunks (includes); the size is
  // read anew after each chunk.
  while (nextStmt_ < stmts_.size()) {
    const std::shared_ptr<Stmt> chunk = stmts_[nextStmt_++];
    if (chunk->parse(parser_) != 0) throw Exception(ParseError, "parse error");
  }
  parser_.writePyomoOutput();
}

int Workspace::resetMessageCounts() {
  messageCounts_.fill(0);
  return 0;
}

bool Workspace::allowMessage(int32_t n) {
  if (n < 0 || n >= kMessageNumbers) return false;
  const uint32_t before = messageCounts_[n]++;
  if (verbose > 2) return true;
  if (verbose < 1) return false;
  return before == 0;
}

void Workspace::reportSuppressedMessages() const {
  if (verbose != 1 && verbose != 2) return;
  for (int n = 0; n < kMessageNumbers; ++n) {
    if (messageCounts_[n] > 1)
      std::fprintf(stderr, "Warning:  %3d suppressed %d further message(s)\n", n,
                   static_cast<int>(messageCounts_[n] - 1));
  }
}

uint32_t Workspace::messageCount(int32_t n) const {
  return n >= 0 && n < kMessageNumbers ? messageCounts_[n] : 0;
}

}  // namespace core
