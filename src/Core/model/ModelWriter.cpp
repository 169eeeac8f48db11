/*
 * Two thin write entry points: writeModel passes the stream to the store's own write, and
 * writeFlat prints a fixed banner, then the tensor model's text.
 */
#include "Core/model/ModelWriter.h"

#include "Core/algebra/TensorModel.h"
#include "Core/model/ModelStore.h"

namespace core {

void writeModel(ModelStore& store, std::FILE* file, int code, const std::string& header) {
  store.write(file, code, header);
}

void writeFlat(std::FILE* file, const ModelStore& store) {
  const std::string text = store.tensorModel.toString();
  std::fputs("###################\n# Flat QIRO output \n###################\n\n", file);
  // fwrite by size writes the whole text, any null bytes included, where fputs would stop at the
  // first.
  std::fwrite(text.data(), 1, text.size(), file);
}

}  // namespace core
