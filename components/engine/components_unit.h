// The dataset components' unit state: the engine component made at start-up, the engine
// instance, the default session and the count of living engine components. Start-up and
// shut-down are explicit calls: the program's main and the test environment make them.
#pragma once

namespace zeltim {

class TZELTIMEngine;
class TZELTIMEngineInstance;
class TZELTIMSession;

// Makes the engine component (and with it the instance) and the inactive default session
// named "Default".
void InitializeZELTIMComponents();
// Frees the start-up engine component; when it is the last, the instance goes with every
// remaining session.
void FinalizeZELTIMComponents();

// Each nullptr while its object does not exist.
TZELTIMEngine* EngineComponent();
TZELTIMEngineInstance* EngineInstance();
TZELTIMSession* MainSession();
inline TZELTIMSession* SessionComponent() { return MainSession(); }
int EngineComponentCount();

// Kept up to date by the objects themselves.
void SessionDestroyed(TZELTIMSession* Session);

}  // namespace zeltim
