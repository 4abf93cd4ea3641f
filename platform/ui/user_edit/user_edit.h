// What the data-aware controls (the grid's cell editor, the record view's boxes) share about a
// user's edits: how many characters a field takes, the edit a first change starts, and what a
// control shows when the record refuses an edit or a delete: the record as stored now, for the
// next key or delete to work on.
#pragma once

#include <exception>

namespace zplat {

class TDataLink;
class TDataSet;
class TField;

// The characters an editor of Field takes: a string field's Size (its values are held as that
// many 8-bit characters, and a longer text would be cut when saved), 0 (any) for other fields.
int FieldTextLimit(const TField* Field);

// Starts the edit through Link. Editing tells whether the dataset is editing afterwards; a
// refused start (the record changed or deleted by another user since it was read, or locked)
// comes back unshown, so the control can first drop what the user typed.
std::exception_ptr TryStartEdit(TDataLink& Link, bool& Editing);

// After a refused start: the dataset reads its records again, so its active record is the
// stored version (one deleted meanwhile leaves, the next taking its place), then the refusal's
// box shows, once. A failure of that reading shows nothing more: the box says what went wrong,
// and the next key tries again. Keys typed from the refused one until the box has closed (and
// those still waiting then) reach no control: they were typed before the user saw the stored
// version.
void ShowRefusedEdit(TDataSet* Data, std::exception_ptr Refusal);

// Deletes the active record of Data; false when refused. A record changed or deleted by another
// user since it was read is refused as an edit is, so the next delete meets the stored version.
bool DeleteRecord(TDataSet& Data);

}  // namespace zplat
