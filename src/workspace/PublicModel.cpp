#include <algorithm>
#include <functional>
#include <iterator>
#include <stdexcept>

#include <fmt/format.h>

#include "Core/data/CSVReader.h"
#include "Core/data/DataFrameInstr.h"
#include "Core/interp/Stmt.h"
#include "Core/model/Cons.h"
#include "Core/model/ModelStore.h"
#include "Core/model/Obj.h"
#include "Core/model/SolveResult.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/Set.h"
#include "Core/values/StringStore.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "qiro/qiro.h"
#include "qiro/shell.h"
#include "workspace/HandleSupport.h"
#include "workspace/Workspace.h"

namespace core {

namespace {

// Whether two symbols hold the same data: the same entries, in order, with
// equal indexes and values (a set by its members).
bool sameData(const Symbol& a, const Symbol& b) {
  if (a.type() != b.type()) return false;
  const std::vector<EntryPtr>& x = a.entries();
  const std::vector<EntryPtr>& y = b.entries();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const Entry& e = *x[i];
    const Entry& f = *y[i];
    if (e.kind() != f.kind()) return false;
    if (!e.index() || !f.index() ? e.index() || f.index()
                                 : !Tuple::matches(*e.index(), *f.index()))
      return false;
    switch (e.kind()) {
      case NumberType:
        if (!(e.getNumber() == f.getNumber())) return false;
        break;
      case StringType:
        if (e.getString() != f.getString()) return false;
        break;
      case SetType:
        if (!e.getSet() || !f.getSet() ? e.getSet() != f.getSet()
                                       : e.getSet()->toString(0) != f.getSet()->toString(0))
          return false;
        break;
      default:
        return false;
    }
  }
  return true;
}

}  // namespace

void Workspace::listFromDataFrame(const std::string& setName,
                                  const std::vector<std::string>& dataNames,
                                  const CSVReader& reader) {
  // The names are names of the language: their texts go to the model's
  // name store, as the scanner's names do.
  auto names = std::make_shared<List>();
  names->kind = List::Elems;
  names->reserve(dataNames.size());
  for (const std::string& name : dataNames) {
    names->push_back(makeNameElem(names_->intern(name)));
    names->pushKind(List::Elems);
  }
  // What rows were built from is kept, to tell what the table changes.
  std::vector<std::pair<std::string, SymbolPtr>> earlier;
  const auto keep = [&](const std::string& name) {
    if (!rowSources_.count(name)) return;
    if (SymbolPtr symbol = symbols().find(name)) earlier.emplace_back(name, std::move(symbol));
  };
  for (const std::string& name : dataNames) keep(name);
  if (!setName.empty()) keep(setName);
  loadParamFromCSV(setName, names, static_cast<int32_t>(dataNames.size()), *this, reader);
  // Kept for the source copy, as they are now.
  FrameData frame{stmts_.size(), setName, {}, {}};
  if (setName.empty())
    frame.unwritable = "the table of `" + dataNames.front() + "` has no index set";
  if (!setName.empty()) frame.symbols.push_back(symbols().find(setName));
  for (const std::string& name : dataNames) frame.symbols.push_back(symbols().find(name));
  // A table given again with no statement run since it was given replaces
  // it in the copy too, when it gives every name that one gave, whatever
  // tables were given in between: the copy would read the earlier one only
  // to replace it, and keeping it would keep all it held for as long as the
  // model lives.
  const auto given = [&](std::string_view name) {
    return name == setName || std::find(dataNames.begin(), dataNames.end(), name) != dataNames.end();
  };
  const auto replaced = [&](const FrameData& earlier) {
    return (earlier.setName.empty() || given(earlier.setName)) &&
           std::all_of(earlier.symbols.begin(), earlier.symbols.end(),
                       [&](const SymbolPtr& symbol) { return symbol && given(symbol->name()); });
  };
  // No statement ran since a table when the texts given since hold none
  // (a text refused at its first statement leaves none).
  const auto ranSince = [this](std::size_t chunk) {
    for (std::size_t k = chunk; k < stmts_.size(); ++k)
      if (stmts_[k]->acceptedText().find_first_not_of(" \t\r\n") != std::string_view::npos)
        return true;
    return false;
  };
  auto since = frameData_.end();
  while (since != frameData_.begin() && !ranSince(std::prev(since)->beforeChunk)) --since;
  frameData_.erase(std::remove_if(since, frameData_.end(), replaced), frameData_.end());
  frameData_.push_back(std::move(frame));
  // A parameter or set given other values here leaves the rows built from
  // it as they were: said for each such name (the columns, then the index
  // set).
  for (const auto& [name, before] : earlier) {
    const SymbolPtr now = symbols().find(name);
    if (now && sameData(*before, *now)) continue;
    warnRowSource(name, nullptr, false);
  }
}

}  // namespace core

namespace qiro {

namespace {

// The symbol a getter hands out by name; TypeError naming the name when the
// model has none of that name.
core::SymbolPtr namedSymbol(const core::Workspace& workspace, const std::string& name) {
  core::SymbolPtr symbol = workspace.symbols().find(name);
  if (!symbol)
    throw core::Exception(core::TypeError, fmt::format("no symbol named \"{}\"", name));
  return symbol;
}

// The option's key; AttributeError naming its number for a value the
// enumeration does not name.
const char* intOptionKey(IntOption option) {
  switch (option) {
    case DEBUG_FLAG: return "debug_flag";
    case SOLVER_OUTPUT: return "solver_output";
  }
  throw core::Exception(core::AttributeError,
                        fmt::format("unrecognized parameter IntOption({})", static_cast<int>(option)));
}

const char* strOptionKey(StrOption option) {
  switch (option) {
    case LOCAL_PATH: return "local_path";
    case MODEL_NAME: return "model_name";
    case SOLVER: return "solver";
    case SOLVER_PATH: return "solver_path";
    case SOLVER_OPTIONS: return "solver_options";
  }
  throw core::Exception(core::AttributeError,
                        fmt::format("unrecognized parameter StrOption({})", static_cast<int>(option)));
}

// RuntimeError "solve result: WORD (CODE)" when the model's last solve
// result holds no solution: infeasible, unbounded, failure (codes 200 to 399
// and 500 up); a failure adds ": " and its reason: what the solver said of
// it, else what failed, when known. Limits (400 to 499) hold the values
// found.
void raiseWithoutSolution(const core::ModelStore& store, const std::string& failed) {
  const core::SolveResultPtr& result = store.solveResult();
  if (!result) return;
  const int32_t code = result->code;
  if (!(code >= 200 && code < 400) && code < 500) return;
  std::string message = fmt::format("solve result: {} ({})", core::solveResultWord(code), code);
  const std::string& reason = result->message.empty() ? failed : result->message;
  if (code >= 500 && !reason.empty()) message += ": " + reason;
  throw core::Exception(core::RuntimeError, message);
}

}  // namespace

namespace {

// One instance handle per entity of a store map, in name order.
template <class Handle, class Map>
std::vector<Handle> instanceHandles(const Map& map) {
  std::vector<Handle> handles;
  handles.reserve(map.size());
  for (const auto& entry : map) handles.emplace_back(entry.second);
  return handles;
}

}  // namespace

QIRO::QIRO() : workspace(std::make_unique<core::Workspace>("qiro_default_name")) {
  workspace->setCallerReports(true);
}

QIRO::QIRO(const std::string& name) : QIRO() { setOption(MODEL_NAME, name); }

QIRO::~QIRO() = default;

void QIRO::read(const std::string& path) { workspace->read(path); }

void QIRO::eval(const std::string& text) { workspace->eval(text); }

void QIRO::write(const std::string& dir, const std::string& format) {
  workspace->write(dir, format);
}

void QIRO::solve() {
  const core::SolveResultPtr before = workspace->store().solveResult();
  try {
    workspace->solve();
  } catch (const core::Exception& e) {
    // A run that came back with a result is told by it, a failed run with
    // what failed; an interrupt, and a failure before any run, as raised.
    const core::SolveResultPtr& result = workspace->store().solveResult();
    if (e.code() != core::InterruptedError && result != before) {
      raiseWithoutSolution(workspace->store(), e.message());
      // A limit is no error, also when the solver found no point: the
      // objective's exitcode and message tell it.
      if (result && result->code >= 400 && result->code < 500) return;
    }
    throw;
  }
  raiseWithoutSolution(workspace->store(), {});
}

void QIRO::display(const std::string& name) const {
  if (name.empty())
    workspace->displaySolution();
  else
    workspace->displaySymbol(name);
}

int QIRO::startCmd(int argc, char** argv) { return interactive(argc, argv); }

std::string QIRO::banner() { return qiro_banner(); }

Constraint QIRO::getConstraint(const std::string& name) const {
  return Constraint(namedSymbol(*workspace, name));
}

Objective QIRO::getObjective(const std::string& name) const {
  return Objective(namedSymbol(*workspace, name));
}

Variable QIRO::getVariable(const std::string& name) const {
  return Variable(namedSymbol(*workspace, name));
}

std::vector<Constraint> QIRO::getConstraints() const {
  return instanceHandles<Constraint>(workspace->store().constraints);
}

std::vector<Objective> QIRO::getObjectives() const {
  return instanceHandles<Objective>(workspace->store().objectives);
}

std::vector<Variable> QIRO::getVariables() const {
  return instanceHandles<Variable>(workspace->store().variables);
}

void QIRO::setOption(const IntOption& option, int value) {
  workspace->setOption(intOptionKey(option), std::to_string(value));
}

void QIRO::setOption(const StrOption& option, const std::string& value) {
  // A program's setting replaces the one before; model text's option adds.
  if (option == SOLVER_PATH) {
    workspace->replaceSolverPaths(value);
  } else if (option == SOLVER_OPTIONS) {
    workspace->replaceSolverOptions(value);
  } else {
    workspace->setOption(strOptionKey(option), value);
    if (option == MODEL_NAME) workspace->keepModelName();
  }
}

void QIRO::setData(const DataFrame& frame) {
  const core::CSVReader& reader = *frame.reader;
  if (reader.rows().empty())
    throw core::Exception(core::ValueError, "setData: the data frame has no rows");
  std::string setName;
  std::vector<std::string> dataNames;
  if (!reader.indexColumnName().empty() && !reader.dataColumnNames().empty()) {
    setName = reader.indexColumnName();
    dataNames = reader.dataColumnNames();
  } else if (!reader.headers().empty()) {
    const std::vector<std::string>& headers = reader.headers();
    if (frame.getColumnCount() != headers.size())
      throw std::runtime_error("headers size not equal to column count");
    const std::vector<uint64_t>& indexColumns = reader.indexColumns();
    for (const uint64_t c : indexColumns) {
      if (c >= headers.size())
        throw core::Exception(core::IndexError,
                              fmt::format("index column {} is outside the {} headers", c,
                                          headers.size()));
      setName += headers[c];
    }
    if (!indexColumns.empty() && setName.empty())
      throw std::runtime_error("index column name unspecified");
    // Each index column's name goes once, from the highest position down
    // so that the lower positions stay in place.
    std::vector<uint64_t> positions = indexColumns;
    std::sort(positions.begin(), positions.end(), std::greater<>());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    dataNames = headers;
    for (const uint64_t c : positions) dataNames.erase(dataNames.begin() + static_cast<std::ptrdiff_t>(c));
  }
  if (dataNames.empty()) throw std::runtime_error("row column names unspecified");
  workspace->listFromDataFrame(setName, dataNames, reader);
}

}  // namespace qiro
