#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Core/Forward.h"
#include "Core/data/InputStream.h"
#include "Core/front/BaseParser.h"
#include "Core/interp/ConsTable.h"
#include "Core/model/ModelStore.h"
#include "Core/model/MpsWriter.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolRegistry.h"
#include "workspace/FileChecks.h"

namespace core {

class CSVReader;

class SolutionLines;

// FileNotFoundError "solver directory DIR does not exist", or
// NotDirectoryError "... is not a directory", unless dir is a directory.
void checkSolverDirectory(const std::string& dir);

// The per-model object: one model with its options and everything the
// interpreter builds from it. Never copied or moved: the parser state and
// every code node keep its address.
class Workspace {
 public:
  static constexpr int kMessageNumbers = 1000;

  explicit Workspace(const std::string& modelName);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  // Message limiter. allowMessage counts one occurrence of message n and
  // answers whether the caller shall print it now; a number outside 0..999
  // counts nothing and answers false.
  int resetMessageCounts();
  bool allowMessage(int32_t n);
  void reportSuppressedMessages() const;
  // Reports the held-back occurrences of message n alone, as
  // reportSuppressedMessages does, and starts its count anew.
  void reportSuppressedMessage(int32_t n);
  uint32_t messageCount(int32_t n) const;

  // Sets one option; keys are compared exactly and an alias has the effect
  // of its key:
  //   model_name, modelname     the model name (the last path component of
  //                             the value without its extension, also given
  //                             to the store) and the model directory (the
  //                             text before the last "/", or empty);
  //   solver                    the solver, lower-cased, which must be a
  //                             known one (ValueError otherwise);
  //   solver_path, solverpath   directories separated by ";" or ":"; each
  //                             existing one is added to the solver paths,
  //                             backslashes turned into "/" and with a "/"
  //                             at its end; in a list the others are named
  //                             in a warning on standard error, a single
  //                             one is refused (checkSolverDirectory);
  //   solver_options,           one option word, appended as it is (blanks
  //   solveroptions             included); chooses the default solver when
  //                             none is chosen yet;
  //   solver_output             integer text: whether a solve shows the
  //                             solver's output;
  //   local_path, localpath     changes the current directory of the whole
  //                             process (every workspace and a Python host
  //                             alike) to the value (RuntimeError when that
  //                             fails);
  //   debug_level, debuglevel   integer text: the parser state's debug level;
  //   presolve                  integer text: 0 gives the simplification
  //                             level 1, -1 gives 3, anything else 0; set in
  //                             the parser state and in the store.
  // An integer text is an optional sign and decimal digits, blanks around
  // them allowed; any other text, or one beyond the range of an int, is
  // ValueError "bad value for KEY: VALUE". Any other key is rejected with AttributeError. A failing option changes
  // nothing, except that solver_path keeps the directories of the fields
  // before a failing status query.
  void setOption(const std::string& key, const std::string& value);
  // Appends dir to the solver paths unless an equal text is there already.
  void addSolverPath(const std::string& dir);
  // The solver paths of value alone, taken as solver_path takes it; a
  // failure keeps the paths as they were.
  void replaceSolverPaths(const std::string& value);
  // The option word value alone (none when it is empty); chooses the
  // default solver when none is chosen yet, as solver_options does.
  void replaceSolverOptions(const std::string& value);
  // Takes a value as the option solver_path does (same checks and
  // warnings), but its directories are searched before all others: they go
  // to the front of the solver paths in the order given, moved there when
  // they are present already.
  void preferSolverPaths(const std::string& value);

  // Whether the store holds no variable, constraint, special ordered set or
  // objective.
  bool isModelEmpty() const;
  // Turns the tensor statements executed so far into scalar entities of the
  // store; converting an unchanged tensor model again does nothing.
  void tensorToScalar();
  // Records a constraint just entered into the constraint table: with n the
  // table's count, the entry (n) of "_con" holds it and "_ncons" holds n.
  void registerConstraint(const ConsPtr& cons);

  // Whether the ADMM solution path is available: always.
  bool admmAvailable() const noexcept { return true; }

  // Loads the model file at path and runs it. Backslashes in path act as
  // "/", and one pair of double or single quotes around it is dropped. The
  // path is a host's name, so always a file name, never a command, and it
  // must exist as given. Into an empty model the path also sets the option
  // model_name; into a model that holds entities it only warns on standard
  // error, keeping the name.
  // The directory of path is opened before the file is read and, for a
  // model that takes the name, held (modelDirectory): the file and its
  // includes are read through it, and the files written and read beside
  // it later are reached through it.
  // Above verbose 4 the chunks are listed on standard error afterwards.
  // ValueError "file name contains a NUL byte", FileNotFoundError "PATH
  // does not exist" and TypeError "PATH is not a regular file" (following
  // symbolic links) queue nothing; the errors of loading and running pass
  // through.
  void read(const std::string& path);

  // Writes the model into directory dir (empty: the model directory) under
  // the model name, in the form of format:
  //   "nl" or ".nl"      AMPL .nl text, format code 5, file NAME.nl
  //   "mps" or ".mps"    MPS, code 2, NAME.mps
  //   "lp" or ".lp"      LP, code 0, NAME.lp
  //   "flat" or ".flat"  the flat text of the tensor model, code 7, NAME.flat
  //   "qmd" or ".qmd"    every chunk ever queued, in order, each ending a
  //                      line, NAME.qmd; of a chunk whose run failed, the
  //                      text before the statement that failed
  // A solver format is written by the store's dispatcher; the model file,
  // its solution file NAME.sol and the format code are recorded only once
  // the file has been written and closed without error. The source copy
  // "qmd" is no model file: it records nothing. In vector mode the tensor
  // statements are converted first, and with the solver "admm" only the
  // format code is recorded: nothing is converted or written. Above verbose
  // 0 "Writing [FILE]" is printed on standard output.
  // Failures, with nothing recorded: RuntimeError "model name is not
  // specify"; ValueError "unknown format `WORD`: the formats are lp, mps,
  // nl, flat and qmd"; ValueError "file name
  // contains a NUL byte" for such a directory or model name, before the
  // directory is looked at; FileNotFoundError "DIR does
  // not exist"; NotDirectoryError "DIR is not a directory"; IOWriteError
  // "cannot write 'FILE': REASON" (the system's reason) when the file cannot
  // be opened; IOWriteError "File write error: FILE" when the file
  // cannot be written whole (after "*** Error 102: File write error" and
  // the system's reason on standard error). A file that was opened but not
  // written whole is removed, also when a writer fails. The file is checked
  // before it is opened or emptied (openCheckedForWriting): IOWriteError
  // for a FIFO, directory, device or symbolic link there, or for a model
  // file this workspace read; and the model's name is locked
  // (lockModelName) while it is written, waiting for whoever holds the
  // lock.
  void write(const std::string& dir, const std::string& format);
  // Writes the model to the file path (as given, relative to the current
  // directory), in the format its extension names (plan.lp: LP), with the
  // checks, lock and failures of write. It is an export: nothing is
  // recorded, and a solve writes its own file as before. ValueError "cannot
  // write PATH: its extension names no format; the formats are ..." for
  // any other extension.
  void writeFile(const std::string& path);
  // The command write WORD of model text and the shell: a format word
  // writes the model file into dir (write); a file name (quoted or not)
  // whose extension names a format writes that file (writeFile); a word
  // without an extension that is no format is ValueError "unknown format
  // `WORD`: the formats are ..., or a file name with one of these
  // extensions".
  void writeCommand(const std::string& dir, const std::string& word);

  // Solves the model with the chosen solver program (Solve.cpp): the
  // checks of prepareSolve, then it writes the model again, so that
  // everything entered since the last write reaches the solver: into the
  // directory of the model file written last (the model directory when
  // there is none), as .nl or MPS as that file was (.nl after a flat file
  // or none), and runs the solver on it (runSolver). The failures of the
  // write and of runSolver pass through.
  void solve();
  // What every solve checks first, in this order: RuntimeError "solve admm
  // string error" for the solver "admm" in vector mode; RuntimeError "model
  // name is not specify". Without a chosen solver it chooses "pelmora",
  // saying so on standard error the first time in the process; then
  // RuntimeError (solverNotFound) when no solver directory is set. Then, unless the file written last is an MPS file
  // (which the solve writes again), a model with special ordered sets is
  // refused with UnsupportedOperationError "special ordered set NAME cannot
  // be written to a .nl file; `write mps;` before `solve;` solves it with
  // the default solver", NAME the statement's name; last, in scalar mode,
  // RuntimeError "the model has no variables".
  void prepareSolve();
  // Runs the solver program on the model file written last and reads its
  // solution back. The program is the solver's name, with the registry's
  // suffix for an .nl file, in the first solver directory that holds it; it
  // is started without a shell, inside the directory of the model file
  // (the one the lock holds, entered by its descriptor), with the model
  // file's name there (without extension for "scip"), the registry's
  // option word when there is one and the words of
  // every solver option (split at blanks, tabs and line ends) as its
  // arguments (runProgram: a Ctrl-C, SIGTERM or SIGHUP stops it first).
  // The old solution file is removed first (removeChecked), so that only
  // what this run writes is read. With solver output on, "Running NAME"
  // and, after the solution is read, "Completed." are printed on standard
  // output; with it off the program's output is discarded. When the
  // solution names a result that is not plainly solved (code 100 or more,
  // or negative: none named), "Solve result: WORD (CODE)" goes to standard
  // error instead of "Completed.", whatever the solver output (also before
  // the reader's Warning for a file without values), and unsettledSolves
  // counts it unless it is a solution not proven the best (100-199), which
  // ends no run with a failing status. A run that gives no readable result
  // fails through failRun: the result becomes a failure (code 500) whose
  // message is the text of the failure raised, the values stay. Failures,
  // before anything runs:
  // Warning "no solution can be read after an LP (or flat) write; write nl
  // or mps to solve" when the file written last is an LP or flat file;
  // RuntimeError "the model has no variables"; then RuntimeError
  // (solverNotFound) when no solver directory holds the program; IOWriteError when the
  // old solution file cannot be removed (or is no regular file, or a model
  // file read); InterruptedError "interrupted" when a Ctrl-C stopped the
  // program; Warning when the program does not exit with 0: its last line
  // on standard error (or "PROGRAM failed") and how it ended, "(exit 1)" or
  // "(signal SIGKILL)" ("cannot run PATH: REASON" when it cannot be
  // started); the failures of readSolution, and Warning "the
  // solution holds NaN for `NAME`" (inf, -inf) for a solution said to be
  // solved whose values are not all finite.
  void runSolver();
  // Keeps the lock that write takes on its model name for as long as it
  // lives (a solve's write and its runSolver happen inside one), and gives
  // it up at its end.
  class ModelLockHold {
   public:
    explicit ModelLockHold(Workspace& ws) : ws_(ws) { ws_.holdModelLock_ = true; }
    ~ModelLockHold() {
      ws_.holdModelLock_ = false;
      ws_.modelLock_.release();
    }
    ModelLockHold(const ModelLockHold&) = delete;
    ModelLockHold& operator=(const ModelLockHold&) = delete;

   private:
    Workspace& ws_;
  };
  // The number of solver runs whose result was not plainly solved.
  uint64_t unsettledSolves() const noexcept { return unsettledSolves_; }
  // The number of solver programs started.
  uint64_t solverRuns() const noexcept { return solverRuns_; }
  // Whether the result of the last run is one without a solution to show:
  // infeasible or unbounded (200-399), or a failure (500 and above). Values
  // such a run left stay readable through the suffixes; the table and the
  // statements after a solve in model text do not take them as a solution.
  bool solutionWithheld() const;
  // Notes that the solve statement of model text that ran last has solved:
  // with the statement, the solver and its option words.
  void noteTextSolve();
  // Whether that solve is the last statement run and the solver and its
  // words are still the same: a further solve would solve the same model
  // again the same way.
  bool textSolveIsLast() const;

  // Writes the full dump of the symbol name and a line end on standard
  // output; the empty name dumps every symbol in name order, each followed
  // by a line end. NameError "name `NAME` is not defined" for an unknown
  // name, before anything is written.
  void displaySymbol(const std::string& name) const;
  // Writes the values of the model's variables on standard output: the
  // heading "Primal Solution:", then one line "NAME = VALUE" per variable
  // of the model's own (neither of the auxiliary class nor named from
  // "@@"), in the order of their indexes (ties by name). Names are padded to
  // the longest name shown, so that the "=" signs align, and never cut;
  // integer and binary values are written as "{:g}", others as "{:9.9e}".
  // Nothing at all for a model without variables. After a run whose result
  // withholds the solution (solutionWithheld) only the line "Solve result:
  // WORD (CODE)". RuntimeError "solution is not available" while no model
  // file has been written.
  void displaySolution() const;

  // Declares parameters (and, with a non-empty setName, their index set)
  // from the reader's table, one per data name, as read_csv does
  // (loadParamFromCSV): the names pair with the last use columns in order.
  void listFromDataFrame(const std::string& setName, const std::vector<std::string>& dataNames,
                         const CSVReader& reader);

  // What rows keep. A constraint, objective, variable, parameter or set is
  // built from the values its statement reads, and keeps them when a
  // parameter, set or named value it read is given another value later.
  // noteRowSource records, for a name a statement read, what was built from
  // it (row: its text, as "constraint `machine` (plan.qmd:3)"; owner: the
  // name of what was built, never a source of itself) and the number read,
  // when the name held one (value; null otherwise). forgetKeptBy drops what
  // owner was built from, for an owner built anew. warnRowSource warns on
  // standard error, in one warning, that name changes while what was built
  // from it keeps what it was built with (unless newValue is the very number
  // it kept), and so does what was built from those in turn, and answers
  // whether the name has such a thing. With once, it
  // says so once a statement (message 220 of the limiter counts every
  // time), at any verbosity.
  void noteRowSource(const std::string& name, const std::string& row, const double* value,
                     const std::string& owner);
  void forgetKeptBy(const std::string& owner);
  // forgetKeptBy for a name an assignment gives a value: only a parameter
  // declared by a value (param b := a + 1;, noted by noteNamedOwner) is
  // built from anything, so until there is one an assignment looks up
  // nothing.
  void forgetKeptByName(const std::string& name) {
    if (namedOwners_) forgetKeptBy(name);
  }
  void noteNamedOwner() noexcept { namedOwners_ = true; }
  bool warnRowSource(const std::string& name, const double* newValue, bool once = true);

  // Model text. eval queues the text (unless it is empty) as a chunk of
  // "<stdin>" from line 1, then parses and runs every pending chunk in
  // order, each statement as soon as it has been parsed, and at the end
  // writes the Pyomo script when the parser's "pygen" setting is on. The
  // cursor moves past a chunk before it is parsed, so a failing chunk is
  // not run again while the chunks after it stay pending for the next eval.
  // Warning "empty statements" when nothing is pending; ParseError "parse
  // error" when the parser gives up without an error of its own; the errors
  // of parsing and running pass through.
  void eval(const std::string& text);
  // Adds a chunk to the end of the queue; runs nothing.
  void queueChunk(const std::string& filename, std::string text, int firstLine);
  // Every chunk ever queued, in the order in which they run (an include
  // statement puts the chunks of its file right after the running chunk),
  // and the position of the next one to run.
  const std::vector<std::shared_ptr<Stmt>>& statements() const noexcept { return stmts_; }
  std::size_t nextStatement() const noexcept { return nextStmt_; }
  // "Statements: N" and a line end, then every chunk (Stmt::print).
  void listStatements(std::ostream& out) const;

  // Model files. loadModelFile reads a file and queues its chunks at the end
  // of the queue; it runs nothing. The file is opened as InputStream::open
  // opens a name with the extension ".qmd" (one from model text may be a
  // command when pipe input is on). Its text is cut into chunks at include
  // lines: a line that begins with "include", white space (or none), a
  // double quote and a name, which ends at the next double quote or at the
  // line end; the rest of the line is ignored. The named file is loaded in
  // place of the line, recursively, as model text: a relative name is taken
  // beside the including file (beside nothing for a command's output).
  // Every chunk carries path and the line of the file its text starts on.
  // Failures: the opener's IOReadError, which leaves the queue as it was;
  // RecursionError "include nested too deeply: NAME" for includes nested
  // deeper than kMaxIncludeDepth; TypeError "PATH is not a regular file"
  // for a device and the like (a directory fails as it is read); a positioned
  // MemoryError for a line longer than the longest line of model text
  // (kMaxLineLength), read no further than that. A failure after some
  // chunks were queued keeps them queued.
  void loadModelFile(const std::string& path, NameOrigin origin);
  // The include statement: loads name (model text, taken as written) and at
  // once parses and runs exactly the chunks this load queued, which come
  // right after the running chunk; chunks queued earlier keep their place.
  // A file that queues nothing does nothing. Counts as one level of
  // include nesting while its file loads and runs.
  void includeModelFile(const std::string& name);
  static constexpr int kMaxIncludeDepth = 64;
  static constexpr std::size_t kMaxLineLength = std::size_t{1} << 30;
  // The longest line of model text loadModelFile takes (kMaxLineLength
  // unless a test sets less).
  void setMaxLineLength(std::size_t n) noexcept { maxLineLength_ = n; }
  // Whether a name from model text that starts with "#" runs as a shell
  // command. Off in a new workspace; only the host program switches it.
  void setPipeInput(bool on) noexcept { pipeInput_ = on; }
  bool pipeInput() const noexcept { return pipeInput_; }

  // The files that print statements write, by name, each open from its
  // first print until the workspace ends (or the file is closed).
  std::map<std::string, FileOutStream>& outputFiles() noexcept { return outputFiles_; }
  // The files read as model text (the model file and those it includes),
  // by identity and the name they were read by; never written over.
  const std::vector<std::pair<FileIdentity, std::string>>& readFiles() const noexcept {
    return readFiles_;
  }
  // Counts a file read elsewhere (a script of the command line) as one of
  // readFiles, read by name.
  void keepAsRead(const FileIdentity& id, const std::string& name);

  // The scalar model, held by value for the workspace's whole life.
  ModelStore& store() noexcept { return store_; }
  const ModelStore& store() const noexcept { return store_; }

  // The numbering of the constraints that statements make, made before the
  // store.
  ConsTable& consTable() noexcept { return *consTable_; }
  const ConsTable& consTable() const noexcept { return *consTable_; }
  // What gives a constraint of the table back from its number, for the
  // symbols that keep their constraints as such numbers; it holds the table.
  const Symbol::SharedConsSource& consSource() const noexcept { return consSource_; }

  // The parser and interpreter state, made right after the store.
  BaseParser& parser() noexcept { return parser_; }
  // The store of the names the model reads.
  const std::shared_ptr<NameStore>& names() const noexcept { return names_; }
  const BaseParser& parser() const noexcept { return parser_; }

  // The model's symbols, with the built-ins "@@", "_con" and "_ncons".
  SymbolRegistry& symbols() noexcept { return symbols_; }
  const SymbolRegistry& symbols() const noexcept { return symbols_; }

  // The directory of the model file read (read), opened before the file was
  // read and held since; one not open when no model file was read, and for
  // a relative path once the current directory has changed.
  const Directory& modelDirectory() const;
  // Whether the model file written last is there, looked at through the
  // directory it was written in while its lock is held.
  bool modelFileExists() const;
  const std::string& modelName() const noexcept { return modelName_; }
  const std::string& modelDir() const noexcept { return modelDir_; }
  // The model file written last and its solution file (empty before the
  // first write), and its format code (5 .nl text, 2 MPS, 0 LP, 7 flat).
  const std::string& modelFile() const noexcept { return modelFile_; }
  const std::string& solutionFile() const noexcept { return solutionFile_; }
  // The directory the solution file is read through: the solve's (one not
  // open outside a solve, for whole paths).
  const Directory& solutionDirectory() const noexcept {
    static const Directory none;
    return solveDirectory_ != nullptr && solveDirectory_->holds(solutionFile_) ? *solveDirectory_
                                                                               : none;
  }
  // When the running solve started (the time its model file took its
  // name): its solution file is read only when it is the user's own and
  // made since. nullptr outside runSolver.
  const struct timespec* solveStart() const noexcept {
    return solveDirectory_ != nullptr ? &solveStart_ : nullptr;
  }
  int32_t writtenFormat() const noexcept { return writtenFormat_; }
  // The chosen solver in lower case, empty when none is chosen.
  const std::string& solverName() const noexcept { return solverName_; }
  // Solver directories in the order added, each ending in "/".
  const std::vector<std::string>& solverPaths() const noexcept { return solverPaths_; }
  // Solver option words in the order given.
  const std::vector<std::string>& solverOptions() const noexcept { return solverOptions_; }
  bool solverOutput() const noexcept { return solverOutput_; }
  // Set by a caller that tells the outcome of a solve itself (the public
  // model object raises on a result without a solution): with solver output
  // off, solve then writes nothing of its own: neither the note on the
  // default solver, the warnings on the solution file nor the "Solve
  // result" line.
  void setCallerReports(bool on) noexcept { callerReports_ = on; }
  // The caller named the model: read keeps that name.
  void keepModelName() noexcept { modelNamed_ = true; }
  // Whether a program reports for the workspace (the public model object):
  // it is told through what it is raised, in its own terms.
  bool callerReports() const noexcept { return callerReports_; }
  bool silenced() const noexcept { return callerReports_ && !solverOutput_; }

  // Solution files (SolutionFiles.cpp). readSolution reads the solution
  // file of the model file written last and stores what it holds into the
  // store: after an .nl file the AMPL solution, after an MPS file the
  // default solver's text solution (other solvers: RuntimeError); after
  // other formats nothing. The solve result goes to the store
  // (setSolveResult): the code of the AMPL "objno" line with the solver's
  // message (the lines before "Options"), or the code of the text
  // solution's "PROBLEM STATUS" line with its status as the message; code
  // -1 (unknown) when the file names none. Real numbers are read as strtod
  // reads them, subnormal ones included. A solution with a result code of
  // 0-199 whose values are not all finite raises Warning "the solution
  // holds NaN for `NAME`" (inf, -inf) before anything is stored. The file
  // is opened only when it is a regular file (openRegularForReading) and,
  // in a solve, the user's own made since the solve wrote its model file
  // (checkOwnNewFile). The
  // k-th dual value of an AMPL solution goes to the constraint written as
  // row k (nlRow); every other constraint, and every constraint after a
  // text solution, gets the mark of why it has none (Cons::NoDual). A file
  // of primal values gives every variable its value (an .nl file's
  // auxiliary variables, which have no column, excepted), leaves every
  // entity without an iis code, marks the variables' symbols as solved and
  // sets the store's solved flag. A file without primal values is read
  // on for an "iis" suffix (readSolSuffixes); without one it raises
  // Warning "solution is not available", its result and duals kept. Apart
  // from that, the whole file is read, and every value converted
  // and checked, before the first variable changes: any failure leaves the
  // model as it was. Failures: RuntimeError "solution file is not
  // available" when nothing was written; IOReadError for a file that cannot
  // be opened or lacks a section or values; OverflowError "number exceed:
  // ..." naming the variable for an integer or binary value beyond 2^53 in
  // magnitude; RuntimeError when a written variable has no value; the
  // standard conversions' std::invalid_argument and std::out_of_range for a
  // line that holds no number where one is expected.
  void readSolution();
  // Whether the last readSolution stored values into the variables.
  bool valuesRead() const noexcept { return valuesRead_; }
  // Reads the suffix part of a solution file from in to its end or to an
  // "objno" line whose result code is not 200, then gives the entities the
  // values of its "iis" blocks for variables or constraints (0 to those a
  // block does not name; the entities of a kind no block names have none,
  // kNoIis). Answers whether such a block was applied.
  // When code is given, the result code of an "objno" line met goes there.
  bool readSolSuffixes(SolutionLines& in, std::optional<int32_t>* code = nullptr);

 private:
  // After a solver run: when the store's result is not plainly solved
  // (code 100 or more, or negative), prints "Solve result: WORD (CODE)" on
  // standard error ("Solve result: unknown" for a file without a code),
  // counts it and answers true.
  bool reportUnsettled();
  // A run that gave no readable result: the store's result becomes a
  // failure (kFailedRun) with message, the variables keep their values, the
  // constraints have no duals and nothing has an iis code, it is reported
  // as above, and kind is raised with message.
  [[noreturn]] void failRun(int32_t kind, const std::string& message);
  // The constraints' duals and every iis code of an earlier solve are
  // dropped after a run that gave none (SolutionFiles.cpp).
  void dropSolverMarks();
  // Writes the model to path in the format of the dispatcher's code (the
  // source copy for a negative code; word names the format in the messages
  // of changed names), checked, under the lock of the model name base
  // (lockModelName), and removed when it is not written whole; answers the
  // column names an MPS file gave the variables.
  MpsColumnNames writeModelFile(const std::string& path, const std::string& base, int32_t code,
                                std::string_view word);
  // Writes STUB.col and STUB.row beside the .nl or MPS file written last
  // (STUB being its path without the extension): the names of its columns
  // and rows as the model states them, one a line in the file's order, for
  // the solver's messages. Each replaces what was at its name whole (a symbolic link
  // there is removed, not followed), with the failures of write.
  void writeNameFiles(const Directory& dir);
  void setModelName(const std::string& value);
  void setSolver(const std::string& value);
  void addSolverPaths(const std::string& value);
  // The message of a solve whose solver program is in no solver directory:
  // the program and the directories searched.
  std::string solverNotFound(const std::string& program) const;
  // The solver's program for the model file the next solve runs it on: its
  // name, with the registry's suffix for an .nl file.
  std::string solverProgram() const;
  // Reads name (inside directory) and inserts its chunks into the queue at
  // position at, which moves past each.
  void loadChunks(const std::string& name, const std::string& directory, NameOrigin origin,
                  std::size_t& at);
  // Parses and runs the next pending chunk.
  void runNextChunk();
  // One level of include nesting, refused beyond kMaxIncludeDepth.
  class IncludeLevel;

  // The names the model reads. First, so that it goes last, after
  // everything that views them; the symbols and the model store's
  // entities (each keeps the pool it lives in) keep them too, so that what
  // a public handle holds outlives the workspace with its names.
  std::shared_ptr<NameStore> names_ = std::make_shared<NameStore>();
  // Next, so that the files close last, after everything that may still
  // write to them.
  std::map<std::string, FileOutStream> outputFiles_;
  // See noteRowSource.
  struct RowSource {
    std::string row;
    std::string owner;
    bool numbered = false;
    double value = 0;
  };
  // By the name read, in the order they were built.
  std::unordered_map<std::string, std::vector<RowSource>> rowSources_;
  // By owner, the names it was built from.
  std::unordered_map<std::string, std::vector<std::string>> keptSources_;
  // Shared with "_con" and the constraint symbols, which find the
  // constraints of their entries here until they make them.
  std::shared_ptr<ConsTable> consTable_ = std::make_shared<ConsTable>();
  Symbol::SharedConsSource consSource_ = std::make_shared<const Symbol::ConsSource>(
      [table = consTable_](uint64_t n) -> const ConsPtr* { return table->numbered(n); });
  ModelStore store_;
  BaseParser parser_;
  std::vector<std::shared_ptr<Stmt>> stmts_;
  // The tables setData loaded, for the source copy (the "qmd" form): the
  // symbols each made (the index set first, when it has one), loaded after
  // the first beforeChunk chunks of stmts_; why it cannot be written as
  // model text, when it cannot.
  struct FrameData {
    std::size_t beforeChunk = 0;
    std::string setName;
    std::vector<SymbolPtr> symbols;
    std::string unwritable;
  };
  std::vector<FrameData> frameData_;
  // The source copy: every chunk without its write statements, and the
  // tables of frameData_ as data statements where they were loaded.
  void writeSource(std::FILE* out) const;
  std::string modelName_;
  std::string modelDir_;
  std::string modelFile_;
  std::string solutionFile_;
  int32_t writtenFormat_ = 5;
  // The column names of the model file written last when it is an MPS file
  // (empty otherwise), by which its solution names the variables.
  MpsColumnNames writtenColumns_;
  std::string solverName_;
  std::vector<std::string> solverPaths_;
  // The directories of a search list already warned about: once each.
  std::vector<std::string> pathsWarned_;
  std::vector<std::string> solverOptions_;
  bool solverOutput_ = true;
  bool callerReports_ = false;
  bool modelNamed_ = false;
  bool namedOwners_ = false;
  std::array<uint32_t, kMessageNumbers> messageCounts_{};
  std::size_t nextStmt_ = 0;
  SymbolRegistry symbols_;
  // "_con" and the one entry of "_ncons", which registerConstraint updates.
  SymbolPtr conSymbol_;
  EntryPtr nconsEntry_;
  bool pipeInput_ = false;
  int includeDepth_ = 0;
  std::size_t maxLineLength_ = kMaxLineLength;
  uint64_t unsettledSolves_ = 0;
  uint64_t solverRuns_ = 0;
  // What noteTextSolve kept; no solve while textSolveStatement_ is 0.
  uint64_t textSolveStatement_ = 0;
  std::string textSolveSolver_;
  std::vector<std::string> textSolveOptions_;
  bool valuesRead_ = false;
  // The files read as model text (model and include), by identity, with
  // the names they were read by: no write or solve writes over or removes
  // them.
  std::vector<std::pair<FileIdentity, std::string>> readFiles_;
  // The lock of the model name being written; a solve holds it from its
  // write to the end of its reading of the solution.
  FileLock modelLock_;
  // The directory the files of the running solve are reached through;
  // nullptr outside runSolver.
  const Directory* solveDirectory_ = nullptr;
  // The model's directory (modelDirectory) and the current directory when
  // it was opened; while a file is read, the directory it is read through.
  Directory modelDirectory_;
  FileIdentity cwdAtRead_;
  const Directory* readingIn_ = nullptr;
  struct timespec solveStart_ {};
  bool holdModelLock_ = false;
  // The model as the store's entities find it (ModelStore::symbolsOf and
  // storeOf): last, so that it goes first and an entity outliving the
  // workspace finds nothing.
  std::shared_ptr<const ModelStore::Owner> owner_;
};

}  // namespace core
