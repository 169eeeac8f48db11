// Writing the workspace's model to a file: the format words, the paths and
// what is recorded of the file written last.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "Core/algebra/NDVar.h"
#include "Core/algebra/TensorModel.h"
#include "Core/interp/Stmt.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/model/WrittenModel.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/verbose.h"
#include "workspace/FileChecks.h"
#include "workspace/HandleSupport.h"
#include "workspace/Utilities.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// A format word, with or without its leading ".".
struct FileFormat {
  std::string_view word;
  int32_t code;  // the dispatcher's format code; -1 for the source copy
  const char* extension;
};

// The message number of a name that a writer had to change.
constexpr int32_t kNameChangeMessage = 601;

constexpr FileFormat kFormats[] = {
    {"qmd", -1, ".qmd"}, {"nl", 5, ".nl"}, {"mps", 2, ".mps"}, {"lp", 0, ".lp"},
    {"flat", 7, ".flat"},
};

// The formats a message lists.
constexpr const char* kFormatList = "lp, mps, nl, flat and qmd";

// The format of a word, with or without its leading "."; null for none.
const FileFormat* findFormat(std::string_view word) {
  if (word.starts_with('.')) word.remove_prefix(1);
  for (const FileFormat& f : kFormats)
    if (f.word == word) return &f;
  return nullptr;
}

const FileFormat& fileFormat(const std::string& format) {
  if (const FileFormat* f = findFormat(format)) return *f;
  throw Exception(ValueError, "unknown format `" + format + "`: the formats are " + kFormatList);
}

// The extension of the last component of path (after its last "."), empty
// when it has none or when nothing comes before the ".".
std::string_view extensionOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

// The file being written, as a new file beside its name that is renamed
// over the name only once the whole model is in it (finish): whatever ends
// the write before that removes only the new file, and what was at the name
// stays as it was. Both lie in dir, the directory of path (opened
// here when dir is another or none).
class OutputFile {
 public:
  OutputFile(const Directory& dir, const std::string& path,
             const std::vector<std::pair<FileIdentity, std::string>>& readFiles)
      : path_(path),
        own_(dir.holds(path) ? Directory() : Directory::tryOpen(path)),
        dir_(dir.holds(path) ? dir : own_),
        file_(openReplacementFor(dir_, path, readFiles, temporary_)) {}
  ~OutputFile() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    ::unlinkat(dir_.at(), temporary_.c_str(), 0);
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* get() const noexcept { return file_; }

  // Hands the buffered text to the system, closes the file and puts it in
  // place. When any write failed, or fails now, reports it on standard
  // error, removes the new file and raises IOWriteError.
  void finish() {
    int error = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) error = errno != 0 ? errno : EIO;
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0) {
      replaceWith(dir_, temporary_, path_);
      return;
    }
    std::fputs("*** Error 102: File write error\n", stderr);
    errno = error;
    std::perror(path_.c_str());
    ::unlinkat(dir_.at(), temporary_.c_str(), 0);
    throw Exception(IOWriteError, "File write error: " + path_);
  }

 private:
  std::string path_;
  Directory own_;
  const Directory& dir_;
  std::string temporary_;
  std::FILE* file_;
};

// A solve optimises one objective, and each format the solvers read holds
// one: a model of more is refused on every route alike, before any file is
// touched.
void refuseSeveralObjectives(const ModelStore& store) {
  if (store.objectives.size() <= 1) return;
  std::string names;
  std::size_t n = 0;
  for (const auto& [name, obj] : store.objectives) {
    if (++n > 3) {
      names += ", ...";
      break;
    }
    names += (n == 1 ? "`" : n == store.objectives.size() ? " and `" : ", `") + name + "`";
  }
  throw Exception(ValueError, "the model has " + std::to_string(store.objectives.size()) +
                                  " objectives, " + names +
                                  ": a model is solved and written with one objective");
}

// The flat form holds the vector-mode part of a model: its tensor
// variables, constraints and objective, without their bounds. A warning
// names what else the model has, which the flat file leaves out, and says
// which formats hold it; nothing when the flat form holds the whole model.
void warnUnheldByFlat(const ModelStore& store, const SymbolRegistry& symbols) {
  const TensorModel& tensors = store.tensorModel;
  // The name a scalar entity's family has in model text.
  const auto family = [](std::string_view name) {
    return name.substr(0, std::min(name.find("@@"), name.find('[')));
  };
  std::vector<std::string> left;
  std::set<std::string, std::less<>> named;
  const auto leave = [&](const char* kind, std::string_view name) {
    if (!named.insert(std::string(kind) + std::string(name)).second) return;
    left.push_back(std::string(kind) + " `" + std::string(name) + "`");
  };
  for (const auto& [name, var] : store.variables) {
    const std::string_view base = family(name);
    if (!base.empty() && !tensors.variables.contains(std::string(base))) leave("variable", base);
  }
  // A constraint of vector mode holds its tensor row; every other one is a
  // scalar row (or bounds presolve made of it).
  for (const auto& [name, symbol] : symbols.symbols()) {
    // Names from "_" on are the model's own.
    if (!symbol || symbol->type() != ConstraintType || name.starts_with('_')) continue;
    const std::vector<EntryPtr>& entries = symbol->entries();
    const bool tensor = !entries.empty() && entries.front() &&
                        entries.front()->kind() == ConstraintType &&
                        entries.front()->getCons() && entries.front()->getCons()->tensor();
    if (!tensor) leave("constraint", name);
  }
  for (const auto& [name, obj] : store.objectives)
    if (name != "qiro_internal_obj_name" && name != "_QIRO_default_zero_obj")
      leave("objective", family(name));
  // Nor does it hold whether a variable's cells are integer or binary.
  for (const auto& [name, var] : tensors.variables) {
    if (var->getKind() == NDVar::Auxiliary) continue;
    const bool bounded = var->getLowerBound() != -DBL_MAX || var->getUpperBound() != DBL_MAX;
    const bool integral = var->getKind() == NDVar::Integer || var->getKind() == NDVar::Binary;
    if (bounded || integral)
      leave(bounded && integral ? "the bounds and integrality of"
            : bounded           ? "the bounds of"
                                : "the integrality of",
            name);
  }
  if (left.empty()) return;
  constexpr std::size_t kNamed = 6;
  std::string list;
  for (std::size_t i = 0; i < left.size() && i < kNamed; ++i)
    list += (i == 0 ? "" : i + 1 == left.size() ? " and " : ", ") + left[i];
  if (left.size() > kNamed) list += " and " + std::to_string(left.size() - kNamed) + " more";
  std::cout.flush();
  std::fprintf(stderr,
               "Warning: the flat form holds the vector-mode part of the model (its shaped "
               "variables, constraints and objective, without bounds); the flat file leaves out "
               "%s: write nl, mps or lp for the whole model\n",
               list.c_str());
  std::fflush(stderr);
}

// The text of a model chunk without its write statements, which a copy
// loaded later would run again: each statement that begins with the word
// write is left out up to its ";", which stays as an empty statement, and
// its line breaks are kept so that the lines after it keep their numbers. Statements begin at the start and after ";",
// "{" and "}"; texts in quotes and comments are passed over.
std::string withoutWrites(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto identChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
  };
  bool start = true;
  std::size_t i = 0;
  // Passes over a quoted text or a comment at i, copying it when keep.
  const auto passOver = [&](bool keep) {
    const char c = text[i];
    std::size_t end = i + 1;
    if (c == '#') {
      while (end < text.size() && text[end] != '\n') ++end;
    } else {
      while (end < text.size() && text[end] != c && text[end] != '\n' && text[end] != '\r') ++end;
      if (end < text.size() && text[end] == c) ++end;
    }
    if (keep) out.append(text.substr(i, end - i));
    i = end;
  };
  // Whether a quote at i opens a text (after an operand it transposes).
  const auto opensText = [&]() {
    if (text[i] == '"') return true;
    std::size_t k = out.size();
    while (k > 0 && (out[k - 1] == ' ' || out[k - 1] == '\t')) --k;
    if (k == 0) return true;
    const char before = out[k - 1];
    if (before == 'f' && (k < 2 || !identChar(out[k - 2]))) return true;
    return !(identChar(before) || before == ')' || before == ']' || before == '\'');
  };
  while (i < text.size()) {
    const char c = text[i];
    if (start && text.substr(i).starts_with("write") &&
        (i + 5 == text.size() || !identChar(text[i + 5]))) {
      // The statement is left out up to its ";" (to the end when none).
      while (i < text.size() && text[i] != ';') {
        if (text[i] == '"' || text[i] == '#' || text[i] == '\'') {
          const std::size_t from = i;
          passOver(false);
          for (std::size_t k = from; k < i; ++k)
            if (text[k] == '\n') out += '\n';
          continue;
        }
        if (text[i] == '\n') out += '\n';
        ++i;
      }
      // Its ";" stays, an empty statement, so that a block that held only
      // the write still holds a statement.
      if (i < text.size()) {
        out += ';';
        ++i;
      }
      continue;
    }
    if (c == '#' || ((c == '"' || c == '\'') && opensText())) {
      passOver(true);
      continue;
    }
    if (c == ';' || c == '{' || c == '}') {
      start = true;
    } else if (!std::isspace(static_cast<unsigned char>(c))) {
      start = false;
    }
    out += c;
    ++i;
  }
  return out;
}

// A number as model text: the shortest that reads back as the same number.
// False for a number that is not finite.
bool appendNumberText(std::string& out, double x) {
  if (!std::isfinite(x)) return false;
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, x);
  if (error != std::errc()) return false;
  out.append(buffer, end);
  return true;
}

// A text in the quotes it does not hold; false when it holds both, or a
// line break.
bool appendQuoted(std::string& out, std::string_view text) {
  if (text.find_first_of("\r\n") != std::string_view::npos) return false;
  const char quote = text.find('"') == std::string_view::npos    ? '"'
                     : text.find('\'') == std::string_view::npos ? '\''
                                                                 : 0;
  if (quote == 0) return false;
  out += quote;
  out.append(text);
  out += quote;
  return true;
}

// A key or value of a table as model text: a number as the shortest text
// that reads back as the same number, a text in quotes. False when it
// cannot be written so (a number that is not finite, a text holding both
// quotes or a line break).
bool appendDataText(std::string& out, const Elem& e) {
  if (e.kind() == Elem::Number) return appendNumberText(out, e.getNumber());
  if (e.kind() != Elem::String) return false;
  return appendQuoted(out, e.getString());
}

// The table a setData call loaded as a data statement of model text
// ("param : SET : P1, P2 := KEYS VALUES ... ;"), appended to out;
// ValueError naming what model text cannot hold.
void appendFrameData(std::string& out, const std::string& setName,
                     const std::vector<SymbolPtr>& symbols, const std::string& unwritable) {
  const auto refuse = [](const std::string& why) {
    throw Exception(ValueError, "cannot write the model as model text: " + why);
  };
  if (!unwritable.empty()) refuse(unwritable);
  if (symbols.empty() || !symbols.front()) refuse("the table of `" + setName + "` is gone");
  const EntryPtr setEntry = symbols.front()->getEntry(Tuple());
  const SetPtr set = setEntry && setEntry->kind() == SetType ? setEntry->getSet() : nullptr;
  if (!set) refuse("the index set `" + setName + "` of a table holds no set");
  out += "param : ";
  out += setName;
  out += " :";
  for (std::size_t i = 1; i < symbols.size(); ++i) {
    out += i == 1 ? " " : ", ";
    out += symbols[i]->name();
  }
  out += " :=\n";
  for (int64_t k = 0; k < set->count; ++k) {
    const TuplePtr key = set->tupleAt(k);
    for (const ElemPtr& e : key->elems()) {
      if (!e || !appendDataText(out, *e))
        refuse("a key of `" + setName + "` is " + (e ? keyText(*e, false) : std::string("empty")) +
               ", which model text cannot write");
      out += ' ';
    }
    for (std::size_t i = 1; i < symbols.size(); ++i) {
      const EntryPtr entry = symbols[i]->getEntry(*key);
      const bool written =
          entry && ((entry->kind() == NumberType && appendNumberText(out, entry->getNumber())) ||
                    (entry->kind() == StringType && appendQuoted(out, entry->getString())));
      if (!written)
        refuse("the value of `" + std::string(symbols[i]->name()) + "` at " +
               key->toString(1, false) + " cannot be written as model text");
      out += i + 1 < symbols.size() ? ' ' : '\n';
    }
  }
  out += ";\n";
}

}  // namespace

void Workspace::write(const std::string& dir, const std::string& format) {
  if (modelName_.empty()) throw Exception(RuntimeError, "model name is not specify");
  const FileFormat& form = fileFormat(format);
  const bool source = form.code < 0;
  if (form.code == 7) {
    store_.tensorModel.refresh();
    // The public model object is told; the shell's `write flat;` writes
    // what there is.
    if (callerReports_ && store_.tensorModel.empty())
      throw Exception(ValueError,
                      "the flat form holds what vector mode builds (`mode vector;` and shaped "
                      "variables such as `var m(2, 3)`, their constraints and objective), and "
                      "this model has none: write nl, mps or lp");
  }
  if (parser_.mode() == 1) {
    // Vector mode: the ADMM path takes the tensor model as it is.
    if (solverName_ == "admm") {
      if (!source) writtenFormat_ = form.code;
      return;
    }
    tensorToScalar();
  }

  if (!source && form.code != 7) refuseSeveralObjectives(store_);

  std::string directory = dir.empty() ? modelDir_ : dir;
  if (!directory.empty() && directory.back() == '/') directory.pop_back();
  checkFileName(modelName_);
  const std::string base = joinPath(directory, modelName_);
  const std::string path = base + form.extension;
  // The model's own directory is the one held since its file was read.
  if (!modelDirectory().holds(path)) {
    if (!pathExists(directory)) throw Exception(FileNotFoundError, directory + " does not exist");
    if (!isDirectory(directory))
      throw Exception(NotDirectoryError, directory + " is not a directory");
  }
  if (form.code == 7) warnUnheldByFlat(store_, symbols());
  MpsColumnNames columns = writeModelFile(path, base, form.code, form.word);
  if (source) return;
  writtenFormat_ = form.code;
  modelFile_ = path;
  solutionFile_ = base + ".sol";
  writtenColumns_ = std::move(columns);
}

bool Workspace::modelFileExists() const {
  const Directory& dir = modelLock_.directory();
  if (!modelLock_.held() || !dir.holds(modelFile_)) return pathExists(modelFile_);
  struct stat st {};
  return ::fstatat(dir.at(), dir.nameOf(modelFile_).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

void Workspace::writeFile(const std::string& path) {
  checkFileName(path);
  const std::string_view extension = extensionOf(path);
  const FileFormat* form = extension.empty() ? nullptr : findFormat(extension);
  if (!form)
    throw Exception(ValueError, "cannot write " + path +
                                    ": its extension names no format; the formats are " +
                                    kFormatList);
  if (form->code == 7) store_.tensorModel.refresh();
  if (parser_.mode() == 1) tensorToScalar();
  if (form->code >= 0 && form->code != 7) refuseSeveralObjectives(store_);
  if (form->code == 7) warnUnheldByFlat(store_, symbols());
  writeModelFile(path, stripExtension(path), form->code, form->word);
}

void Workspace::writeCommand(const std::string& dir, const std::string& word) {
  const std::string name = unquoted(word);
  // A model file without a variable is no model, as for solve; the model
  // text (qmd) and the flat form are written as they are.
  const FileFormat* asked = findFormat(extensionOf(name).empty() ? name : extensionOf(name));
  if (asked && asked->code >= 0 && asked->code != 7 && parser_.mode() == 0 &&
      store_.variables.empty())
    throw Exception(RuntimeError, "the model has no variables: there is nothing to write");
  if (findFormat(name) || extensionOf(name).empty()) {
    // A word without a file's extension is a format word (or none).
    if (!findFormat(name))
      throw Exception(ValueError, "unknown format `" + name + "`: the formats are " + kFormatList +
                                      ", or a file name with one of these extensions");
    write(dir, name);
    return;
  }
  writeFile(name);
}

MpsColumnNames Workspace::writeModelFile(const std::string& path, const std::string& base,
                                         int32_t code, std::string_view word) {
  if (verbose > 0) {
    std::printf("Writing [%s]\n", path.c_str());
    std::fflush(stdout);
  }
  // The model's name is locked while the file is written, and by a solve
  // until its solution has been read, so that two runs on the same name in
  // one directory take turns, whatever files they write.
  struct Unlock {
    Workspace& ws;
    ~Unlock() {
      if (!ws.holdModelLock_) ws.modelLock_.release();
    }
  } unlock{*this};
  if (!modelLock_.held()) modelLock_ = lockModelName(base, readFiles_, path, &modelDirectory());
  OutputFile out(modelLock_.directory(), path, readFiles_);
  errno = 0;
  // The column names an MPS write gives the variables, kept for the
  // solution that names them so.
  MpsColumnNames columns;
  if (code < 0) {
    writeSource(out.get());
  } else {
    // Changed names pass the message limiter, and what it held back is told
    // when the write ends, however it ends.
    struct HeldBack {
      Workspace& ws;
      ~HeldBack() { ws.reportSuppressedMessage(kNameChangeMessage); }
    } heldBack{*this};
    const NameChangeReport report = [this, word](std::string_view from, const std::string& to) {
      if (allowMessage(kNameChangeMessage))
        std::fprintf(stderr, "Warning: %.*s writer converts invalid name: from [%.*s] to [%s].\n",
                     static_cast<int>(word.size()), word.data(),
                     static_cast<int>(from.size()), from.data(), to.c_str());
    };
    // A .nl file needs an objective or a row: the store adds a zero
    // objective, told here unless the caller reports for itself.
    if (code == 5) store_.addZeroObjectiveIfEmpty(!silenced());
    store_.write(out.get(), code, std::string(), &columns, &report);
  }
  out.finish();
  return columns;
}

namespace {

// A constraint's name as the model text states it: the store names the
// members of a statement's family FAMILY_N, which the text knows as FAMILY
// with the member's index (c[3], c["sd"]); any other name (a row the model
// made for itself) as the store has it.
std::string statedName(const Cons& c) {
  const std::string& name = c.name;
  const std::size_t cut = name.find_last_not_of("0123456789");
  if (cut == std::string::npos || cut == 0 || cut + 1 == name.size() || name[cut] != '_' ||
      name.starts_with("_QIRO_ANON_CONS_"))
    return name;
  std::string out = name.substr(0, cut);
  if (c.indexTuple && c.indexTuple->size() > 0) out += c.indexTuple->toString(1, true);
  return out;
}

}  // namespace

void Workspace::writeNameFiles(const Directory& dir) {
  const std::string base = stripExtension(modelFile_);
  // The variables and constraints by the columns and rows the .nl file
  // written last gave them (the first where two share one); a position none
  // holds, or whose name holds a line end, is an empty line.
  const auto place = [](auto& at, int32_t k, auto* entity) {
    if (k < 0) return;
    if (static_cast<std::size_t>(k) >= at.size()) at.resize(static_cast<std::size_t>(k) + 1);
    if (at[k] == nullptr) at[k] = entity;
  };
  std::vector<const Var*> columns;
  std::vector<const Cons*> rows;
  if (writtenFormat_ == 2) {
    // The MPS file's order: every variable, then the column of the
    // objective's constant when it has one; the rows it writes.
    for (const auto& [name, var] : store_.variables) columns.push_back(var.get());
    if (!store_.objectives.empty() && store_.objectives.begin()->second->constant != 0.0)
      columns.push_back(nullptr);
    for (const auto& [name, cons] : store_.constraints)
      if (cons && isWrittenRow(*cons)) rows.push_back(cons.get());
  } else {
    for (const auto& [name, var] : store_.variables)
      if (var && !var->isAuxiliary()) place(columns, var->nlColumn, var.get());
    for (const auto& [name, cons] : store_.constraints)
      if (cons) place(rows, cons->nlRow, cons.get());
  }
  // The names only serve the solver's messages: a file that cannot be
  // written as a model file would be (a FIFO or a directory at its name, a
  // file without write permission or another user's that the user may not
  // write) is kept and left out with a warning, and the solve goes on (the
  // solver then names columns and rows by number). A link an earlier run
  // left is removed, not followed. The new file is put in its place whole.
  const auto writeNames = [&](const std::string& path, std::size_t count, const auto& nameOf) {
    try {
      checkFileName(path);
      const std::string name = dir.holds(path) ? dir.nameOf(path) : path;
      const int at = dir.holds(path) ? dir.at() : AT_FDCWD;
      if (struct stat st {};
          ::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
        ::unlinkat(at, name.c_str(), 0);
      OutputFile out(dir, path, readFiles_);
      for (std::size_t k = 0; k < count; ++k) {
        const std::string name = nameOf(k);
        if (name.find_first_of("\r\n") == std::string::npos)
          std::fwrite(name.data(), 1, name.size(), out.get());
        std::fputc('\n', out.get());
      }
      out.finish();
    } catch (const Exception& e) {
      if (e.code() != IOWriteError) throw;
      std::fprintf(stderr, "Warning: %s; the solve goes on without its names.\n",
                   e.message().c_str());
    }
  };
  writeNames(base + ".col", columns.size(), [&](std::size_t j) {
    return columns[j] != nullptr ? columns[j]->displayName() : std::string();
  });
  // Rows of a family that keeps their indexes itself (on a grid) are named
  // from it, the index made for the name alone.
  std::unordered_map<const Cons*, std::string> fromFamily;
  {
    std::set<std::string, std::less<>> families;
    for (const Cons* c : rows)
      if (c != nullptr && !c->indexTuple) {
        const std::string stated = statedName(*c);
        if (stated != c->name) families.insert(stated);
      }
    for (const std::string& family : families) {
      const SymbolPtr symbol = symbols().find(family);
      if (!symbol || symbol->type() != ConstraintType) continue;
      symbol->visitConsIndices([&](const Cons& c, const TuplePtr& index) {
        if (!c.indexTuple && index && index->size() > 0 && statedName(c) == family)
          fromFamily.emplace(&c, family + index->toString(1, true));
      });
    }
  }
  writeNames(base + ".row", rows.size(), [&](std::size_t i) {
    if (rows[i] == nullptr) return std::string();
    const auto it = fromFamily.find(rows[i]);
    return it != fromFamily.end() ? it->second : statedName(*rows[i]);
  });
}

namespace {

// Whether model text can declare name: a plain name (ASCII letters, digits
// and `_`, not first a digit) that is no reserved word, as a model of its
// own reads it.
bool declarableName(const std::string& name) {
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (name.empty() || !letter(name.front())) return false;
  for (const char c : name)
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  Workspace probe("probe");
  probe.setCallerReports(true);
  try {
    probe.eval("param " + name + " := 1;");
  } catch (const Exception&) {
    return false;
  }
  return true;
}

// ValueError naming the first change made through a handle that model text
// cannot state: a variable's bounds set (lb, ub, fix, unfix), a variable
// renamed, a constraint dropped.
void refuseHandleChanges(const ModelStore& store) {
  const auto refuse = [](const std::string& what) {
    throw Exception(ValueError, "cannot write the model as model text: " + what +
                                    " through its handle, which model text cannot state");
  };
  const NameMap<Var>& vars = store.variables;
  for (std::size_t pos = 0; pos < vars.size(); ++pos) {
    const Var& v = vars.atPosition(pos);
    if (v.isAuxiliary()) continue;
    if (&v.key() != &v.name && v.key() != v.name)
      refuse(fmt::format("variable `{}` was renamed \"{}\"", v.key(), v.name));
    if (v.boundsByHandle()) refuse(fmt::format("variable `{}` was given bounds", v.displayName()));
  }
  const NameMap<Cons>& rows = store.constraints;
  for (std::size_t pos = 0; pos < rows.size(); ++pos) {
    const Cons& c = rows.atPosition(pos);
    if (c.dropped()) refuse(handles::aboutRow(fmt::format("constraint `{}` was dropped", c.name), c));
  }
}

}  // namespace

void Workspace::writeSource(std::FILE* out) const {
  // What model text cannot state is refused before the first byte.
  refuseHandleChanges(store_);
  for (const FrameData& f : frameData_) {
    if (!f.unwritable.empty())
      throw Exception(ValueError, "cannot write the model as model text: " + f.unwritable);
    for (const SymbolPtr& symbol : f.symbols)
      if (symbol && !declarableName(std::string(symbol->name())))
        throw Exception(ValueError,
                        fmt::format("cannot write the model as model text: the table of `{}` "
                                    "gives the name \"{}\", which model text cannot declare "
                                    "(a name is made of ASCII letters, digits and `_`, and is no "
                                    "reserved word)",
                                    f.setName.empty() ? f.symbols.front()->name() : f.setName,
                                    symbol->name()));
  }
  // Whether what was written so far ends a line (or is nothing).
  bool lineEnded = true;
  const auto put = [&](const std::string& text) {
    if (text.empty()) return;
    std::fwrite(text.data(), 1, text.size(), out);
    lineEnded = text.back() == '\n';
  };
  std::size_t frame = 0;
  // The tables loaded before the first chunks chunks ran.
  const auto tablesBefore = [&](std::size_t chunks) {
    for (; frame < frameData_.size() && frameData_[frame].beforeChunk <= chunks; ++frame) {
      std::string table = lineEnded ? "" : "\n";
      const FrameData& f = frameData_[frame];
      appendFrameData(table, f.setName, f.symbols, f.unwritable);
      put(table);
    }
  };
  for (std::size_t k = 0; k < stmts_.size(); ++k) {
    tablesBefore(k);
    // Each text ends a line, so that a comment at its end ends there.
    std::string text = withoutWrites(stmts_[k]->acceptedText());
    if (!text.empty() && text.back() != '\n') text += '\n';
    put(text);
  }
  tablesBefore(SIZE_MAX);
}

}  // namespace core
