// Writing the workspace's model to a file: the format words, the paths and
// what is recorded of the file written last.
#include <cerrno>
#include <cstdio>
#include <string_view>

#include "Core/interp/Stmt.h"
#include "Core/model/Obj.h"
#include "Core/values/Exception.h"
#include "qiro/verbose.h"
#include "workspace/FileChecks.h"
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

// The file being written: closed, and removed unless kept, when it goes out
// of scope before finish.
class OutputFile {
 public:
  OutputFile(const std::string& path, const std::vector<std::pair<FileIdentity, std::string>>& readFiles)
      : path_(path), file_(openCheckedForWriting(path, readFiles)) {}
  ~OutputFile() {
    if (file_ == nullptr) return;
    std::fclose(file_);
    std::remove(path_.c_str());
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* get() const noexcept { return file_; }

  // Hands the buffered text to the system and closes the file. When any
  // write failed, or fails now, reports it on standard error, removes the
  // file and raises IOWriteError.
  void finish() {
    int error = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_) != 0) error = errno != 0 ? errno : EIO;
    std::FILE* file = file_;
    file_ = nullptr;
    if (std::fclose(file) != 0 && error == 0) error = errno != 0 ? errno : EIO;
    if (error == 0) return;
    std::fputs("*** Error 102: File write error\n", stderr);
    errno = error;
    std::perror(path_.c_str());
    std::remove(path_.c_str());
    throw Exception(IOWriteError, "File write error: " + path_);
  }

 private:
  std::string path_;
  std::FILE* file_;
};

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

  // A solve optimises one objective, and each format the solvers read
  // holds one: a model of more is refused on every route alike, before
  // any file is touched.
  if (!source && form.code != 7 && store_.objectives.size() > 1) {
    std::string names;
    std::size_t n = 0;
    for (const auto& [name, obj] : store_.objectives) {
      if (++n > 3) {
        names += ", ...";
        break;
      }
      names += (n == 1 ? "`" : n == store_.objectives.size() ? " and `" : ", `") + name + "`";
    }
    throw Exception(ValueError, "the model has " + std::to_string(store_.objectives.size()) +
                                    " objectives, " + names +
                                    ": a model is solved and written with one objective");
  }

  std::string directory = dir.empty() ? modelDir_ : dir;
  if (!directory.empty() && directory.back() == '/') directory.pop_back();
  checkFileName(modelName_);
  if (!pathExists(directory)) throw Exception(FileNotFoundError, directory + " does not exist");
  if (!isDirectory(directory))
    throw Exception(NotDirectoryError, directory + " is not a directory");

  const std::string base = joinPath(directory, modelName_);
  const std::string path = base + form.extension;
  MpsColumnNames columns = writeModelFile(path, base, form.code, form.word);
  if (source) return;
  writtenFormat_ = form.code;
  modelFile_ = path;
  solutionFile_ = base + ".sol";
  writtenColumns_ = std::move(columns);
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
  if (!modelLock_.held()) modelLock_ = lockModelName(base, readFiles_);
  OutputFile out(path, readFiles_);
  errno = 0;
  // The column names an MPS write gives the variables, kept for the
  // solution that names them so.
  MpsColumnNames columns;
  if (code < 0) {
    for (const auto& chunk : stmts_)
      std::fwrite(chunk->text().data(), 1, chunk->text().size(), out.get());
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

}  // namespace core
