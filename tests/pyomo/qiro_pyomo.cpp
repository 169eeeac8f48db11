// The test program of the Pyomo script tests (tests/pyomo):
//   qiro_pyomo MODEL OUT.py [--values V.json] [--nl DIR]
// turns the generator on with the script going to OUT.py, then reads and
// evaluates MODEL. With --values it writes the model's own sets (members in
// order) and parameters (every member of the index set, defaults included)
// as JSON; with --nl it writes the model through the workspace as DIR/m.nl.
// On failure it prints the error and exits 1.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>

#include "Core/data/InputStream.h"
#include "Core/front/BaseParser.h"
#include "Core/values/Elem.h"
#include "Core/values/Entry.h"
#include "Core/values/Set.h"
#include "Core/values/Symbol.h"
#include "Core/values/SymbolType.h"
#include "Core/values/Tuple.h"
#include "support/Json.h"
#include "workspace/Workspace.h"

namespace {

namespace json = testsupport::json;

std::string elemText(const core::ElemPtr& elem) {
  if (!elem) return "null";
  switch (elem->kind()) {
    case 2:
      return json::number(elem->getNumber());
    case 3:
      return json::quoted(elem->getString());
    case 4:
      return json::quoted(std::string(elem->getName()));
    default:
      return json::quoted(elem->toString());
  }
}

std::string tupleText(const core::TuplePtr& tuple) {
  std::string out = "[";
  for (int32_t i = 0; tuple && i < tuple->size(); ++i) {
    if (i) out += ',';
    out += elemText(tuple->get(i));
  }
  return out + "]";
}

std::string setText(const core::SetPtr& set) {
  std::string out = "[";
  for (int64_t k = 0; set && k < set->count; ++k) {
    if (k) out += ',';
    out += tupleText(set->tupleAt(k));
  }
  return out + "]";
}

std::string entryValue(const core::EntryPtr& entry) {
  if (!entry) return "null";
  switch (entry->kind()) {
    case 1:
      return json::number(entry->getNumber());
    case 2:
      return json::quoted(entry->getString());
    case 3:
      return setText(entry->getSet());
    default:
      return "null";
  }
}

// {"sets": {NAME: [[index, members], ...]}, "params": {NAME: [[index,
// value], ...]}}: a plain set or parameter has the one index [].
void writeValues(core::Workspace& ws, const std::string& path) {
  std::string sets;
  std::string params;
  for (const auto& [name, symbol] : ws.symbols().symbols()) {
    const int32_t type = symbol->type();
    if (type != core::SetType && type != core::NumberType && type != core::StringType) continue;
    std::string items;
    const auto add = [&](const core::TuplePtr& index, const core::EntryPtr& entry) {
      if (!items.empty()) items += ',';
      items += "[" + tupleText(index) + "," + entryValue(entry) + "]";
    };
    const core::SetPtr& over = symbol->indexSet();
    if (over && over->dimension > 0) {
      for (int64_t k = 0; k < over->count; ++k) {
        const core::TuplePtr index = over->tupleAt(k);
        add(index, symbol->getEntry(*index));
      }
    } else {
      for (const core::EntryPtr& entry : symbol->entries()) add(entry->index(), entry);
    }
    std::string& out = type == core::SetType ? sets : params;
    if (!out.empty()) out += ',';
    out += json::quoted(name) + ":[" + items + "]";
  }
  std::ofstream file(path);
  file << "{\"sets\":{" << sets << "},\"params\":{" << params << "}}\n";
  if (!file) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  std::string values;
  std::string nlDir;
  bool usage = argc < 3;
  for (int k = 3; k < argc && !usage; k += 2) {
    const std::string flag = argv[k];
    if (k + 1 >= argc) {
      usage = true;
    } else if (flag == "--values") {
      values = argv[k + 1];
    } else if (flag == "--nl") {
      nlDir = argv[k + 1];
    } else {
      usage = true;
    }
  }
  if (usage) {
    std::fprintf(stderr, "usage: qiro_pyomo MODEL OUT.py [--values V.json] [--nl DIR]\n");
    return 2;
  }
  try {
    core::Workspace ws("m");
    ws.parser().settings()["pygen"] = "on";
    ws.parser().settings()["output"] = argv[2];
    ws.loadModelFile(argv[1], core::NameOrigin::Host);
    ws.eval(std::string());
    if (!values.empty()) writeValues(ws, values);
    if (!nlDir.empty()) ws.write(nlDir, "nl");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
