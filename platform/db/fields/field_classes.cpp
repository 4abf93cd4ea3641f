/*
 * Maps a field type to the function that creates its field object, and decides whether an existing
 * field object may bind to a column of another type. The two answers are independent: creation
 * looks at the exact type, while binding also accepts types of the same group. A new type needs a
 * case in DefaultFieldClass, and one in Family if it is to be interchangeable with others.
 */
#include "platform/db/fields/field_classes.h"

#include "platform/db/fields/bcd_field.h"
#include "platform/db/fields/blob_fields.h"
#include "platform/db/fields/boolean_field.h"
#include "platform/db/fields/bytes_fields.h"
#include "platform/db/fields/date_time_fields.h"
#include "platform/db/fields/float_fields.h"
#include "platform/db/fields/integer_fields.h"
#include "platform/db/fields/string_field.h"

namespace zplat {
namespace {

// Each instantiation has the signature of TFieldClass, so a plain function pointer can stand for a
// constructor.
template <typename T>
TField* Make(TComponent* Owner) {
  return new T(Owner);
}

// The numbers are only compared with each other; 0 means the type belongs to no group and matches
// just itself.
int Family(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return 1;
    case ftMemo:
    case ftFmtMemo:
      return 2;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

// The result may be null, so test it before calling.
TFieldClass DefaultFieldClass(TFieldType Type) {
  switch (Type) {
    case ftString:
    case ftFixedChar:
    case ftWideString:
      return Make<TStringField>;
    case ftGuid:
      return Make<TGuidField>;
    case ftSmallint:
      return Make<TSmallintField>;
    case ftInteger:
      return Make<TIntegerField>;
    case ftWord:
      return Make<TWordField>;
    case ftAutoInc:
      return Make<TAutoIncField>;
    case ftLargeint:
      return Make<TLargeintField>;
    case ftBoolean:
      return Make<TBooleanField>;
    case ftFloat:
      return Make<TFloatField>;
    case ftCurrency:
      return Make<TCurrencyField>;
    case ftBCD:
      return Make<TBCDField>;
    case ftDate:
      return Make<TDateField>;
    case ftTime:
      return Make<TTimeField>;
    case ftDateTime:
      return Make<TDateTimeField>;
    case ftBytes:
      return Make<TBytesField>;
    case ftVarBytes:
      return Make<TVarBytesField>;
    case ftMemo:
    case ftFmtMemo:
      return Make<TMemoField>;
    case ftGraphic:
      return Make<TGraphicField>;
    case ftBlob:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
    case ftOraClob:
      return Make<TBlobField>;
    default:
      return nullptr;
  }
}

bool FieldTypesCompatible(TFieldType FieldType, TFieldType DefType) {
  if (FieldType == DefType) return true;
  int family = Family(FieldType);
  // Without the test for 0, unrelated ungrouped types such as ftInteger and ftDate would match.
  // ftString and ftWideString are both 1 and match.
  return family != 0 && family == Family(DefType);
}

}  // namespace zplat
