// The field class of each field type: makes the field object that shows a column of that
// type, and tells which field types a field object may bind to.
#pragma once

#include "platform/db/types/field_type.h"

namespace zplat {

class TComponent;
class TField;

using TFieldClass = TField* (*)(TComponent* Owner);

// None for types the framework has no field class for (cursors, objects, arrays, ...).
TFieldClass DefaultFieldClass(TFieldType Type);

// A field object of type FieldType can show a definition of type DefType: the same type, or
// both string kinds, both memo kinds or both binary BLOB kinds.
bool FieldTypesCompatible(TFieldType FieldType, TFieldType DefType);

}  // namespace zplat
