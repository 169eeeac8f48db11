// A short tour of the value core: elements, tuples and errors.
#include <cstdio>
#include <string>

#include "Core/values/Elem.h"
#include "Core/values/Exception.h"
#include "Core/values/StringStore.h"
#include "Core/values/Tuple.h"

int main() {
  using namespace core;
  auto name = makeNameElem(internString("plant"));
  auto t = Tuple::fromElems({name, makeNumberElem(3), makeStringElem("north\\tside")});
  std::printf("elements: %s %s %s\n", makeNumberElem(2.5)->toString().c_str(),
              makeNumberElem(1e20)->toString().c_str(), name->toString().c_str());
  std::printf("tuple:    %s\n", t->toString(1, true).c_str());
  std::printf("hash:     %u\n", t->hash());
  try {
    Elem::compare(*makeStringElem("a"), *makeNameElem(internString("a")));
  } catch (const Exception& e) {
    std::printf("error:    %s\n", e.what());
  }
  std::printf("kinds:    %s, %s, %s\n", errorCodeName(ShapeError), errorCodeName(Warning),
              errorCodeName(99));
  return 0;
}
