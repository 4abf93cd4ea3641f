// The engine object's open-file registry. It starts empty and is filled as files are opened.
#include "engine/storage/data_engine.h"

namespace zeltim {

void TDataEngine::FreeOpenFiles() {}

}  // namespace zeltim
