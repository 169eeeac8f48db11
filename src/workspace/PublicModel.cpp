#include <algorithm>
#include <functional>
#include <stdexcept>

#include <fmt/format.h>

#include "Core/data/CSVReader.h"
#include "Core/data/DataFrameInstr.h"
#include "Core/model/Cons.h"
#include "Core/model/Obj.h"
#include "Core/model/Var.h"
#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/List.h"
#include "Core/values/StringStore.h"
#include "qiro/qiro.h"
#include "qiro/shell.h"
#include "workspace/Workspace.h"

namespace core {

void Workspace::listFromDataFrame(const std::string& setName,
                                  const std::vector<std::string>& dataNames,
                                  const CSVReader& reader) {
  // The names are names of the language: their texts go to the string
  // store, as the scanner's names do.
  auto names = std::make_shared<List>();
  names->kind = List::Elems;
  names->reserve(dataNames.size());
  for (const std::string& name : dataNames) {
    names->push_back(makeNameElem(internString(name.c_str())));
    names->pushKind(List::Elems);
  }
  loadParamFromCSV(setName, names, static_cast<int32_t>(dataNames.size()), *this, reader);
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

const char* intOptionKey(IntOption option) {
  switch (option) {
    case DEBUG_FLAG: return "debug_flag";
    case SOLVER_OUTPUT: return "solver_output";
  }
  return "";
}

const char* strOptionKey(StrOption option) {
  switch (option) {
    case LOCAL_PATH: return "local_path";
    case MODEL_NAME: return "model_name";
    case SOLVER: return "solver";
    case SOLVER_PATH: return "solver_path";
    case SOLVER_OPTIONS: return "solver_options";
  }
  return "";
}

// One instance handle per entity of a store map, in name order.
template <class Handle, class Map>
std::vector<Handle> instanceHandles(const Map& map) {
  std::vector<Handle> handles;
  handles.reserve(map.size());
  for (const auto& entry : map) handles.emplace_back(entry.second);
  return handles;
}

}  // namespace

QIRO::QIRO() : workspace(std::make_unique<core::Workspace>("qiro_default_name")) {}

QIRO::QIRO(const std::string& name) : QIRO() { setOption(MODEL_NAME, name); }

QIRO::~QIRO() = default;

void QIRO::read(const std::string& path) { workspace->read(path); }

void QIRO::eval(const std::string& text) { workspace->eval(text); }

void QIRO::write(const std::string& dir, const std::string& format) {
  workspace->write(dir, format);
}

void QIRO::solve() { workspace->solve(); }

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
  workspace->setOption(strOptionKey(option), value);
}

void QIRO::setData(const DataFrame& frame) {
  const core::CSVReader& reader = *frame.reader;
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
