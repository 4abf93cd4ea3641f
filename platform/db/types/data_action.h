// Answers of the framework's error and update handlers: what to do after a failed operation
// and how an update of a record was applied, with the kind of update.
#pragma once

namespace zplat {

// Order and values are the platform's: 0, 1, 2.
enum class TDataAction { daFail, daAbort, daRetry };

enum class TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };

enum class TUpdateKind { ukModify, ukInsert, ukDelete };

}  // namespace zplat
