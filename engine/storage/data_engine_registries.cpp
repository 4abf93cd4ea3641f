// The engine object's locale list and open-file registry. They start empty: the locale
// list is filled when the engine is initialised and the registry as files are opened.
#include "engine/storage/data_engine.h"

namespace zeltim {

void TDataEngine::PopulateLocales() {}

void TDataEngine::FreeLocales() {}

}  // namespace zeltim
