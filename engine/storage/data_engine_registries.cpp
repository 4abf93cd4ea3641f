// The engine object's open-file registry. It starts empty and is filled as files are opened.
#include "engine/storage/data_engine.h"

namespace zeltim {

<<<<<<< HEAD
void TDataEngine::FreeOpenFiles() {}
=======
void TDataEngine::PopulateLocales() {}

void TDataEngine::FreeLocales() {}
>>>>>>> s05

}  // namespace zeltim
