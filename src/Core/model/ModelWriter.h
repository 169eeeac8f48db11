#pragma once
#include <cstdio>
#include <string>

#include "Core/Forward.h"

namespace core {

// Writes the store's model to an open stream in the format of code (0 LP,
// 2 MPS, 5 AMPL .nl text, 7 flat); the same as store.write.
void writeModel(ModelStore& store, std::FILE* file, int code, const std::string& header);

// The flat text: a banner, then the text of the store's tensor model. The
// scalar entities are not part of it.
void writeFlat(std::FILE* file, const ModelStore& store);

}  // namespace core
