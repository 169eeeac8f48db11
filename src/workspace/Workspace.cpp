#include "workspace/Workspace.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <ostream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/TensorToScalar.h"
#include "Core/data/TextLook.h"
#include "Core/interp/ParserException.h"
#include "Core/interp/Stmt.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/MemoryRoom.h"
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
    : store_(modelName), parser_(&store_, this, names_) {
  // The model's symbols and entities keep its names: a handle on one of
  // them, which outlives the model, needs no reference of its own.
  store_.keepWithEntities(names_);
  symbols_.keepWithSymbols(names_);
  // A row names itself as the model text does through its family, found
  // when a message about it is made.
  owner_ = std::make_shared<const ModelStore::Owner>(ModelStore::Owner{&symbols_, &store_});
  store_.setOwner(owner_);
  setOption("model_name", modelName);
  // The built-in symbols share one pseudo set and have no default entry.
  // "@@" collects the entries of auxiliary variables; "_con" and "_ncons"
  // number the model's constraints.
  SetPtr pseudo = makeSetPseudo();
  symbols_.addSymbol("@@", VarType, pseudo, 100, nullptr);
  conSymbol_ = symbols_.addSymbol("_con", ConstraintType, pseudo, 10000000, nullptr);
  conSymbol_->setConsSource(consSource_);
  nconsEntry_ = makeNumberEntry(makeEmptyTuple(0), 0.0);
  symbols_.addSymbol("_ncons", NumberType, pseudo, 1, nullptr)->addEntry(nconsEntry_);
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

void checkSolverDirectory(const std::string& dir) {
  if (!pathExists(dir))
    throw Exception(FileNotFoundError, "solver directory " + dir + " does not exist");
  if (!isDirectory(dir))
    throw Exception(NotDirectoryError, "solver directory " + dir + " is not a directory");
}

void Workspace::addSolverPaths(const std::string& value) {
  std::string text = value;
  std::replace(text.begin(), text.end(), ':', ';');
  std::replace(text.begin(), text.end(), '\\', '/');
  std::vector<std::string> fields = splitString(text, ';', false);
  std::erase_if(fields, [](const std::string& field) { return field.empty(); });
  // One directory named alone must be there; in a list (such as PATH's) a
  // missing one is passed over with a warning. A caller that reports for
  // itself (the public model object) is told of any that is no directory,
  // before one is taken.
  if (fields.size() == 1 || callerReports_)
    for (const std::string& field : fields) checkSolverDirectory(field);
  // The same list is set again when a model is loaded: a directory is
  // warned about once, and not at all with the solver's output off.
  const auto warn = [this](const std::string& field, const char* what) {
    if (std::find(pathsWarned_.begin(), pathsWarned_.end(), field) != pathsWarned_.end()) return;
    pathsWarned_.push_back(field);
    if (solverOutput_) std::fprintf(stderr, "Warning: path %s %s\n", field.c_str(), what);
  };
  for (std::string& field : fields) {
    if (!pathExists(field)) {
      warn(field, "does not exist");
      continue;
    }
    if (!isDirectory(field)) {
      warn(field, "must be a directory");
      continue;
    }
    if (field.back() != '/') field += '/';
    addSolverPath(field);
  }
}

std::string Workspace::solverNotFound(const std::string& program) const {
  if (solverPaths_.empty())
    return "cannot find the solver program " + program +
           ": no solver directory is set (option solver_path)";
  std::string dirs;
  for (const std::string& dir : solverPaths_) dirs += (dirs.empty() ? "" : ", ") + dir;
  return "cannot find the solver program " + program + " in " +
         (solverPaths_.size() == 1 ? "" : "the solver directories ") + dirs;
}

void Workspace::preferSolverPaths(const std::string& value) {
  std::vector<std::string> earlier = std::move(solverPaths_);
  solverPaths_.clear();
  auto appendEarlier = [&] {
    for (const std::string& dir : earlier) addSolverPath(dir);
  };
  try {
    addSolverPaths(value);
  } catch (...) {
    appendEarlier();
    throw;
  }
  appendEarlier();
}

void Workspace::replaceSolverPaths(const std::string& value) {
  std::vector<std::string> earlier = std::move(solverPaths_);
  solverPaths_.clear();
  try {
    addSolverPaths(value);
  } catch (...) {
    solverPaths_ = std::move(earlier);
    throw;
  }
}

void Workspace::replaceSolverOptions(const std::string& value) {
  solverOptions_.clear();
  if (!value.empty()) solverOptions_.push_back(value);
  if (solverName_.empty()) solverName_ = kDefaultSolver;
}

void Workspace::addSolverPath(const std::string& dir) {
  if (std::find(solverPaths_.begin(), solverPaths_.end(), dir) == solverPaths_.end())
    solverPaths_.push_back(dir);
}

namespace {

// The integer value of an option: the whole text, blanks around it allowed,
// an optional sign and decimal digits. ValueError "bad value for KEY: VALUE"
// and what the option takes for anything else and for a number beyond the
// range of an int.
int integerOption(const std::string& key, const std::string& value, std::string_view takes) {
  std::string_view text = value;
  const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (text.empty() || error != std::errc() || end != text.data() + text.size())
    throw Exception(ValueError, "bad value for " + key + ": " + value + " (it takes " +
                                    std::string(takes) + ")");
  return n;
}

}  // namespace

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
    solverOutput_ =
        integerOption(key, value, "a whole number: 1 shows the solver's output, 0 hides it") != 0;
  } else if (key == "local_path" || key == "localpath") {
    checkFileName(value);
    if (::chdir(value.c_str()) != 0)
      throw Exception(RuntimeError, "cannot change current directory to " + value);
  } else if (key == "debug_level" || key == "debuglevel") {
    parser_.setDebugLevel(integerOption(key, value, "a whole number"));
  } else if (key == "presolve") {
    const int n =
        integerOption(key, value, "a whole number: 0 or -1 simplifies less, any other the default");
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

void Workspace::registerConstraint(const ConsPtr& cons) {
  // The built-in symbols are never replaced: model text reads their names
  // as their symbols, so no declaration can take them. The entry of "_con"
  // is made when "_con" is first read: few models read it.
  const uint64_t count = consTable_->count();
  const double n = static_cast<double>(count);
  // The table gives the constraint just entered under its number; any
  // other is kept with its entry.
  if (const ConsPtr* entered = consTable_->numbered(count); entered && *entered == cons) {
    conSymbol_->deferNumberedConsEntry(count);
  } else {
    conSymbol_->deferConsEntry(n, cons);
  }
  nconsEntry_->setNumber(n);
}

void Workspace::tensorToScalar() { TensorToScalar(&parser_).convert(store_); }

void Workspace::queueChunk(const std::string& filename, std::string text, int firstLine) {
  stmts_.push_back(std::make_shared<Stmt>(ChunkStmt, filename, std::move(text), firstLine));
}

void Workspace::runNextChunk() {
  const std::shared_ptr<Stmt> chunk = stmts_[nextStmt_++];
  const uint64_t unfinished = parser_.statementsRun() - parser_.statementsDone();
  try {
    if (chunk->parse(parser_) != 0) throw Exception(ParseError, "parse error");
  } catch (...) {
    // The chunk's statements that ran stay part of the model, the one that
    // failed and those after it are not: the model's copy as text leaves
    // them out. A statement failed as it ran, or one could not be read.
    const SourcePosition& ran = parser_.statementBegin();
    const bool failedRunning =
        parser_.statementsRun() - parser_.statementsDone() > unfinished &&
        ran.filename == &chunk->filename();
    chunk->cutAt(failedRunning ? ran : chunk->statementStart().at.begin);
    throw;
  }
}

void Workspace::eval(const std::string& text) {
  if (!text.empty()) queueChunk("<stdin>", text, 1);
  if (nextStmt_ == stmts_.size()) throw Exception(Warning, "empty statements");
  // Statements may queue and run further chunks (includes); the size is
  // read anew after each chunk.
  while (nextStmt_ < stmts_.size()) runNextChunk();
  parser_.writePyomoOutput();
}

void Workspace::listStatements(std::ostream& out) const {
  out << "Statements: " << stmts_.size() << '\n';
  for (const auto& chunk : stmts_) chunk->print(out);
}

class Workspace::IncludeLevel {
 public:
  IncludeLevel(Workspace& ws, const std::string& name) : ws_(ws) {
    if (ws_.includeDepth_ >= kMaxIncludeDepth)
      throw Exception(RecursionError, "include nested too deeply: " + name);
    ++ws_.includeDepth_;
  }
  ~IncludeLevel() { --ws_.includeDepth_; }
  IncludeLevel(const IncludeLevel&) = delete;
  IncludeLevel& operator=(const IncludeLevel&) = delete;

 private:
  Workspace& ws_;
};

namespace {

// The name of an include line: "include" in the first column, white space
// or none, a double quote, then the name up to the next double quote or the
// line end. Empty for any other line (and for an empty name).
std::string includedName(const std::string& line) {
  static constexpr std::string_view kKeyword = "include";
  if (!line.starts_with(kKeyword)) return std::string();
  std::size_t i = kKeyword.size();
  while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
  if (i == line.size() || line[i] != '"') return std::string();
  ++i;
  const std::size_t end = line.find_first_of("\"\r\n", i);
  return line.substr(i, end == std::string::npos ? std::string::npos : end - i);
}

}  // namespace

void Workspace::loadModelFile(const std::string& path, NameOrigin origin) {
  std::size_t at = stmts_.size();
  loadChunks(path, std::string(), origin, at);
}

void Workspace::read(const std::string& given) {
  std::string path = given;
  path = unquoted(path);
  checkFileName(path);
  // The model's directory is opened before its file is read, and held: the
  // model file, the files it includes and the files written and read beside
  // it (the lock, the model file a solve writes, the names files, the
  // solution) are reached through it, so that a directory put in its place
  // meanwhile changes nothing. The model is looked at before any of the
  // new chunks runs: only a model read into an empty one is named after
  // the file, and keeps its directory.
  const bool named = isModelEmpty();
  Directory held = path.empty() ? Directory() : Directory::tryOpen(path);
  if (!path.empty()) {
    const auto [at, name] = held.reach(path);
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, 0) != 0)
      throw Exception(FileNotFoundError, path + " does not exist");
    if (!S_ISREG(st.st_mode)) throw Exception(TypeError, path + " is not a regular file");
  }
  struct Reading {
    Workspace& ws;
    ~Reading() { ws.readingIn_ = nullptr; }
  } reading{*this};
  readingIn_ = &held;
  loadModelFile(path, NameOrigin::Host);
  readingIn_ = nullptr;
  // A model the caller named keeps its name, and its files stay where that
  // name puts them.
  if (named && !modelNamed_) {
    setOption("model_name", path);
    modelDirectory_ = std::move(held);
    struct stat here {};
    cwdAtRead_ = ::stat(".", &here) == 0 ? FileIdentity{here.st_dev, here.st_ino} : FileIdentity{};
  } else if (!named) {
    std::fputs("Warning: model is not empty, modeling operations will be added to current model.\n",
               stderr);
  }
  eval(std::string());
  if (verbose > 4) listStatements(std::cerr);
}

void Workspace::keepAsRead(const FileIdentity& id, const std::string& name) {
  if (std::none_of(readFiles_.begin(), readFiles_.end(),
                   [&](const auto& file) { return file.first == id; }))
    readFiles_.emplace_back(id, name);
}

void Workspace::includeModelFile(const std::string& name) {
  IncludeLevel level(*this, name);
  // The chunks pending now run after the included ones, whatever these
  // queue in turn.
  std::size_t at = nextStmt_;
  const std::size_t later = stmts_.size() - at;
  loadChunks(name, std::string(), NameOrigin::ModelText, at);
  while (nextStmt_ + later < stmts_.size()) runNextChunk();
}

const Directory& Workspace::modelDirectory() const {
  static const Directory none;
  if (readingIn_ != nullptr) return *readingIn_;
  if (!modelDirectory_.isOpen()) return none;
  // A relative path is the model's only while the current directory is the
  // one it was read from.
  struct stat here {};
  if (!modelDirectory_.path().starts_with('/') &&
      (::stat(".", &here) != 0 || FileIdentity{here.st_dev, here.st_ino} != cwdAtRead_))
    return none;
  return modelDirectory_;
}

void Workspace::loadChunks(const std::string& name, const std::string& directory,
                           NameOrigin origin, std::size_t& at) {
  InputStream input;
  // A file in the model's directory is reached through it.
  const bool command = origin == NameOrigin::ModelText && name.starts_with('#');
  if (command) {
    input.open(name, ".qmd", origin, pipeInput_, directory);
  } else {
    checkFileName(name);
    checkFileName(directory);
    const std::string file = joinPath(directory, name);
    const auto [dir, reached] = modelDirectory().reach(file);
    input.openAt(dir, reached, file, ".qmd");
  }
  // Chunks carry the path the file was asked for; the files it includes are
  // looked for beside it.
  // A device is no model file (/dev/zero would be read without end); a
  // directory fails as it is read. What was opened is looked at.
  struct stat st {};
  const bool known = !command && input.fileStatus(st);
  if (known && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))
    throw Exception(TypeError, input.name() + " is not a regular file");
  if (known) keepAsRead(FileIdentity{st.st_dev, st.st_ino}, input.name());
  const std::string path = command ? name : joinPath(directory, name);
  const std::string beside = command ? std::string() : path.substr(0, path.rfind('/') + 1);
  // A file larger than the memory left is refused before it is read.
  const uintmax_t size = known && S_ISREG(st.st_mode) ? static_cast<uintmax_t>(st.st_size) : 0;
  if (size > 0) {
    try {
      checkMemoryRoom(size, "the model file");
    } catch (const Exception& e) {
      SourceLocation first(nullptr, 1, 1);
      first.columns(1);
      throw ParserException(MemoryError, e.message(), path, std::string(), first, 1);
    }
  }
  const auto queue = [&](std::string& text, int firstLine) {
    if (text.empty()) return;
    stmts_.insert(stmts_.begin() + static_cast<std::ptrdiff_t>(at),
                  std::make_shared<Stmt>(ChunkStmt, path, std::move(text), firstLine));
    ++at;
    text.clear();
  };
  std::string text;
  std::string line;
  int firstLine = 1;
  int lines = 0;
  bool firstRead = true;
  while (input.readLine(line, maxLineLength_)) {
    if (const std::string look = firstRead ? notTextLook(line, true, false) : std::string();
        !look.empty())
      throw Exception(IOReadError, notTextMessage(path, firstLine + lines, look));
    // The byte-order mark some editors put before UTF-8 text.
    if (firstRead && line.starts_with("\xEF\xBB\xBF")) line.erase(0, 3);
    firstRead = false;
    if (line.size() > maxLineLength_) {
      // The line shown is its beginning.
      const int number = firstLine + lines;
      line.resize(std::min<std::size_t>(line.size(), 1001));
      SourceLocation at(nullptr, number, 1);
      at.columns(1);
      throw ParserException(MemoryError,
                            fmt::format("a line of model text longer than {} bytes",
                                        maxLineLength_),
                            path, line, at, number);
    }
    const std::string included = includedName(line);
    if (included.empty()) {
      text += line;
      ++lines;
      continue;
    }
    queue(text, firstLine);
    try {
      IncludeLevel level(*this, included);
      loadChunks(included, beside, NameOrigin::ModelText, at);
    } catch (const ParserException&) {
      throw;
    } catch (const Exception& e) {
      // A file that cannot be included is told at its name.
      const int number = firstLine + lines;
      const std::size_t open = line.find('"');
      SourceLocation place(nullptr, number, static_cast<int>(open) + 1);
      place.columns(static_cast<int>(included.size()) + 2);
      throw ParserException(e.code(), e.message(), path, line, place, number);
    }
    firstLine += lines + 1;
    lines = 0;
  }
  queue(text, firstLine);
  input.close();
}

int Workspace::resetMessageCounts() {
  messageCounts_.fill(0);
  return 0;
}

namespace {

// The limiter's number of the warning that a row keeps an old value.
constexpr int32_t kRowKeepsMessage = 220;

}  // namespace

void Workspace::noteRowSource(const std::string& name, const std::string& row,
                              const double* value, const std::string& owner) {
  if (name == owner) return;
  std::vector<RowSource>& sources = rowSources_[name];
  for (const RowSource& source : sources)
    if (source.row == row) return;
  sources.push_back(RowSource{row, owner, value != nullptr, value ? *value : 0.0});
  keptSources_[owner].push_back(name);
}

void Workspace::forgetKeptBy(const std::string& owner) {
  // Most assignments name nothing built from anything.
  if (keptSources_.empty()) return;
  const auto kept = keptSources_.find(owner);
  if (kept == keptSources_.end()) return;
  for (const std::string& name : kept->second) {
    const auto it = rowSources_.find(name);
    if (it == rowSources_.end()) continue;
    std::erase_if(it->second, [&](const RowSource& source) { return source.owner == owner; });
    if (it->second.empty()) rowSources_.erase(it);
  }
  keptSources_.erase(kept);
}

bool Workspace::warnRowSource(const std::string& name, const double* newValue, bool once) {
  if (rowSources_.empty()) return false;
  const auto it = rowSources_.find(name);
  if (it == rowSources_.end()) return false;
  // What was built from the name with the very number it is given now
  // keeps nothing old.
  const auto keepsOld = [&](const RowSource& s) {
    return !(s.numbered && newValue && *newValue == s.value);
  };
  if (std::none_of(it->second.begin(), it->second.end(), keepsOld)) return false;
  // Said whatever the verbosity, once a statement (a loop of lets warns
  // once); the limiter counts the others.
  const uint32_t before = messageCount(kRowKeepsMessage);
  allowMessage(kRowKeepsMessage);
  if (once && before > 0 && verbose <= 2) return true;
  // What keeps the old value: what was built from the name, then what was
  // built from those in turn, each once.
  std::vector<const RowSource*> keeping;
  std::unordered_set<std::string_view> owners;
  for (const RowSource& s : it->second)
    if (keepsOld(s) && owners.insert(s.owner).second) keeping.push_back(&s);
  const std::size_t direct = keeping.size();
  for (std::size_t k = 0; k < keeping.size(); ++k) {
    const auto further = rowSources_.find(keeping[k]->owner);
    if (further == rowSources_.end()) continue;
    for (const RowSource& s : further->second)
      if (s.owner != name && owners.insert(s.owner).second) keeping.push_back(&s);
  }
  // The number they were built with, when every one built from the name
  // directly read the same.
  const RowSource& first = *keeping.front();
  const bool oneNumber =
      std::all_of(keeping.begin(), keeping.begin() + static_cast<std::ptrdiff_t>(direct),
                  [&](const RowSource* s) { return s->numbered && s->value == first.value; });
  const std::string with = oneNumber ? numberText(first.value) : "its earlier value";
  std::string text = "Warning: `" + name + "` changes, but ";
  if (keeping.size() == 1) {
    text += first.row + " was built with " + with + " and keeps it";
  } else {
    for (std::size_t k = 0; k < keeping.size(); ++k) {
      if (k > 0) text += k + 1 == keeping.size() ? " and " : ", ";
      text += keeping[k]->row;
    }
    // Some were built from what was built from the name: "from".
    text += " were built from " + with + " and keep it";
  }
  std::cout.flush();
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  return true;
}

bool Workspace::allowMessage(int32_t n) {
  if (n < 0 || n >= kMessageNumbers) return false;
  const uint32_t before = messageCounts_[n]++;
  if (verbose > 2) return true;
  if (verbose < 1) return false;
  return before == 0;
}

namespace {

void reportHeldBack(int32_t n, uint32_t count) {
  if (count > 1 && (verbose == 1 || verbose == 2))
    std::fprintf(stderr, "Warning:  %3d suppressed %d further message(s)\n", n,
                 static_cast<int>(count - 1));
}

}  // namespace

void Workspace::reportSuppressedMessages() const {
  for (int n = 0; n < kMessageNumbers; ++n) reportHeldBack(n, messageCounts_[n]);
}

void Workspace::reportSuppressedMessage(int32_t n) {
  if (n < 0 || n >= kMessageNumbers) return;
  reportHeldBack(n, messageCounts_[n]);
  messageCounts_[n] = 0;
}

uint32_t Workspace::messageCount(int32_t n) const {
  return n >= 0 && n < kMessageNumbers ? messageCounts_[n] : 0;
}

}  // namespace core
