#include "platform/ui/user_edit/user_edit.h"

#include "platform/db/dataset/data_link.h"
#include "platform/db/dataset/dataset.h"
#include "platform/db/fields/string_field.h"
#include "platform/ui/events/guarded_handler.h"

namespace zplat {

int FieldTextLimit(const TField* Field) {
  const auto* Text = dynamic_cast<const TStringField*>(Field);
  return Text != nullptr && Text->Size() > 0 ? Text->Size() : 0;
}

std::exception_ptr TryStartEdit(TDataLink& Link, bool& Editing) {
  Editing = false;
  try {
    Editing = Link.Edit();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

void ShowRefusedEdit(TDataSet* Data, std::exception_ptr Refusal) {
  if (Refusal == nullptr) return;
  // A dataset that takes no changes at all refused for itself, not for its record: reading
  // it again would change nothing.
  if (Data != nullptr && Data->Active() && Data->State() == TDataSetState::dsBrowse &&
      Data->CanModify()) {
    try {
      Data->Refresh();
    } catch (...) {
    }
  }
  RunGuarded([&] { std::rethrow_exception(Refusal); });
}

}  // namespace zplat
