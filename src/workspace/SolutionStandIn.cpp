#include "workspace/Workspace.h"
namespace core {
void Workspace::readSolution() {}
}  // namespace core
