// Starting a dataset's edit at a user's first change in a data-aware control (the grid's cell
// editor, the record view's boxes), and what a control shows when the record refuses it: the
// record as it is stored now, so the user sees what changed and the next key edits that.
#pragma once

#include <exception>

namespace zplat {

class TDataLink;
class TDataSet;

// Starts the edit through Link. Editing tells whether the dataset is editing afterwards; a
// refused start (the record changed or deleted by another user since it was read, or locked)
// comes back unshown, so the control can first drop what the user typed.
std::exception_ptr TryStartEdit(TDataLink& Link, bool& Editing);

// After a refused start: the dataset reads its records again, so its active record is the
// stored version (one deleted meanwhile leaves, the next taking its place), then the refusal's
// box shows, once. A failure of that reading shows nothing more: the box says what went wrong,
// and the next key tries again.
void ShowRefusedEdit(TDataSet* Data, std::exception_ptr Refusal);

}  // namespace zplat
