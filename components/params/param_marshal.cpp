// A parameter set to and from the engine's parameter form: each parameter's engine type,
// subtype and size, its value or BLOB slot, the definitions and the value buffer.
#include <cstring>

#include "components/definitions/engine_text.h"
#include "components/definitions/engine_type_map.h"
#include "components/params/zeltim_params.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/expr/tree/param_blob_slot.h"
#include "engine/storage/values/field_types.h"
#include "platform/db/components/database_error.h"
#include "platform/win/code_page.h"

namespace zeltim {

using namespace zplat;

namespace {

// A range test, so it rests on the order of TFieldType: a type placed between these two counts as
// a BLOB in sizing, writing and reading alike.
bool IsBlobKind(TFieldType Type) { return Type >= ftBlob && Type <= ftTypedBinary; }

constexpr uint8_t BCD_PARAM_DECIMALS = 4;

}  // namespace

// The pointers lead into Definitions itself, so they hold only while that container is neither
// resized nor destroyed.
std::vector<TFieldDefinition*> TEngineParameters::DefinitionList() {
  std::vector<TFieldDefinition*> list;
  for (TFieldDefinition& definition : Definitions) list.push_back(&definition);
  return list;
}

bool TZELTIMParam::IsLongString() const {
  const TFieldType type = DataType();
  if (type != ftString && type != ftFixedChar && type != ftWideString) return false;
  // Counted in engine text bytes, without the terminating zero. A text of exactly
  // MAX_PARAM_STRING_LENGTH bytes still goes as a string; one byte more makes it a memo.
  return EngineText().size() > size_t(MAX_PARAM_STRING_LENGTH);
}

uint8_t TZELTIMParam::EngineDataType() const {
  // EngineDataType, EngineSubType, EngineDataSize and WriteEngineValue must choose the BLOB form
  // under the same conditions, or the definition would not describe the bytes in its slot.
  if (IsLongString() || IsBlobKind(DataType())) return dtBlob;
  return EngineParamType(DataType()).DataType;
}

uint8_t TZELTIMParam::EngineSubType() const {
  if (IsLongString()) return stMemo;
  return EngineParamType(DataType()).SubType;
}

int32_t TZELTIMParam::EngineDataSize() const {
  if (IsLongString() || IsBlobKind(DataType())) return PARAM_BLOB_SLOT_SIZE;
  return GetDataSize();
}

// Fills the value part of a slot, after the indicator byte. Buffer must have room for
// EngineDataSize bytes. For the BLOB form only a length and a pointer go there, and the bytes live
// in BlobCopies, which must outlast the engine's use of the buffer.
void TZELTIMParam::WriteEngineValue(uint8_t* Buffer,
                                    std::vector<std::unique_ptr<uint8_t[]>>& BlobCopies) const {
  if (!IsLongString() && !IsBlobKind(DataType())) return GetData(Buffer);
  const std::string bytes = EngineText();
  auto block = std::make_unique<uint8_t[]>(bytes.size());
  if (!bytes.empty()) std::memcpy(block.get(), bytes.data(), bytes.size());
  WriteParamBlobSlot(Buffer, static_cast<int32_t>(bytes.size()), block.get());
  // Moving the owner into the vector leaves the heap block where it is, so the pointer already
  // written stays good, also when the vector grows.
  BlobCopies.push_back(std::move(block));
}

void TZELTIMParam::ReadEngineValue(const uint8_t* Buffer, size_t Size) {
  if (!IsBlobKind(DataType())) return SetData(Buffer, Size);
  // The slot is read at its full size, so a shorter buffer is refused before ReadParamBlobSlot
  // touches it.
  if (Size < size_t(PARAM_BLOB_SLOT_SIZE)) RangeError();
  int32_t length = 0;
  const uint8_t* bytes = nullptr;
  ReadParamBlobSlot(Buffer, length, bytes);
  // A null pointer is accepted only with length 0; a negative length would turn into a huge size
  // in the cast below.
  if (length < 0 || (length > 0 && bytes == nullptr)) RangeError();
  // A long string reaches a custom function as a memo whose length counts its terminating
  // zero; the zero is no part of the text. Other BLOB bytes stay whole.
  if (DataType() == ftMemo && length > 0 && bytes[length - 1] == 0) --length;
  // The type stays as the engine gave it: a memo's bytes are text, a graphic's bytes.
  StoreEngineText(DataType(), std::string_view(reinterpret_cast<const char*>(bytes),
                                               static_cast<size_t>(length)));
}

void TZELTIMParam::SetDataTypeFromEngine(uint8_t DataType, uint8_t SubType) {
  SetDataType(ParamFieldType(DataType, SubType));
}

void TZELTIMParam::LoadFromEngine(const TFieldDefinition& Definition, const uint8_t* ValueBuffer) {
  LoadFromEngine(Definition, ValueBuffer, ParamFieldType(Definition.DataType, Definition.SubType));
}

void TZELTIMParam::LoadFromEngine(const TFieldDefinition& Definition, const uint8_t* ValueBuffer,
                                  TFieldType Type) {
  FBound = false;
  // Set before the value is read, because ReadEngineValue and SetData choose the form to decode by
  // DataType().
  SetDataType(Type);
  const uint8_t* slot = ValueBuffer + Definition.Offset;
  // The first byte of a slot is its indicator: 0 means NULL, and the value bytes after it are not
  // looked at.
  if (slot[0] == 0) return Clear();
  // For a BLOB the size is that of the slot, whatever the definition's DataSize says.
  const size_t size =
      Definition.DataType == dtBlob ? size_t(PARAM_BLOB_SLOT_SIZE) : Definition.DataSize;
  ReadEngineValue(slot + 1, size);
}

// Builds everything in a local result and moves it to Target at the end, so an error on the way
// leaves Target as it was. The steps are: check the count, check the types, add up the sizes, then
// fill the slots.
uint16_t TZELTIMParams::MarshalToEngine(TEngineParameters& Target) const {
  TEngineParameters result;
  const int count = Count();
  if (count == 0) {
    Target = std::move(result);
    return 0;
  }
  if (count > MAX_STATEMENT_PARAMETERS) {
    DatabaseError("Too many parameters for one statement");
  }
  // Types before sizes: a parameter left without type has no size either.
  for (int i = 0; i < count; ++i) {
    if (Items(i)->EngineDataType() == 0) {
      DatabaseErrorFmt("No parameter type for parameter '%s'",
                       {zplat::ItemAs<TZELTIMParam>(*this, i)->Name()});
    }
  }
  std::vector<int32_t> sizes;
  size_t total = 0;
  for (int i = 0; i < count; ++i) {
    // Each size is worked out once and kept, so the total, the offsets and the definitions agree.
    // An ftInteger followed by the text "ab" gives sizes 4 and 3, a total of 5 + 4 = 9 bytes and
    // offsets 0 and 5.
    sizes.push_back(Items(i)->EngineDataSize());
    total += size_t(sizes.back()) + 1;
    if (total > MAX_STATEMENT_PARAMETER_BYTES) {
      DatabaseError("Parameter values too large for one statement");
    }
  }

  result.Definitions.resize(size_t(count));
  // Allocated once at full size, as slot pointers lead into it. The zero fill also makes a skipped
  // null parameter read as NULL, its indicator staying 0.
  result.ValueBuffer.assign(total, 0);
  size_t offset = 0;
  for (int i = 0; i < count; ++i) {
    const TZELTIMParam* param = Items(i);
    TFieldDefinition& definition = result.Definitions[size_t(i)];
    definition.FieldNum = uint16_t(i + 1);
    definition.FieldName =
        ToEngineText(zplat::ItemAs<TZELTIMParam>(*this, i)->Name(), FIELD_NAME_CAPACITY);
    definition.DataType = param->EngineDataType();
    definition.SubType = param->EngineSubType();
    definition.DataSize = uint16_t(sizes[size_t(i)]);
    definition.DataDecimals = definition.DataType == dtBCD ? BCD_PARAM_DECIMALS : 0;
    definition.Offset = uint16_t(offset);
    uint8_t* slot = result.ValueBuffer.data() + offset;
    if (!param->IsNull()) {
      param->WriteEngineValue(slot + 1, result.BlobCopies);
      bool present = true;
      if (definition.DataType == dtString) {
        // A text without its trailing blanks (a fixed-length one keeps them); an empty one
        // goes as NULL.
        uint8_t* text = slot + 1;
        // Trimming changes the bytes, not DataSize: "ab" with two trailing blanks keeps its size
        // of 5 and becomes "ab" followed by zeros. A text of blanks alone ends at length 0 and
        // goes as NULL unless it is fixed-length.
        size_t length = strnlen(reinterpret_cast<const char*>(text), definition.DataSize);
        if (definition.SubType != stFixedChar) {
          while (length > 0 && text[length - 1] == ' ') text[--length] = 0;
        }
        present = length > 0;
      }
      slot[0] = present ? 1 : 0;
    }
    offset += size_t(definition.DataSize) + 1;
  }
  Target = std::move(result);
  return uint16_t(count);
}

void TZELTIMParams::LoadFromEngine(uint16_t Count, const TFieldDefinition* const* Definitions,
                                   const uint8_t* ValueBuffer) {
  // Needs its EndUpdate on both ways out, after an error as well as after success.
  BeginUpdate();
  // A parameter whose value cannot be read goes again, so the collection holds those before it.
  TZELTIMParam* param = nullptr;
  try {
    Clear();
    for (uint16_t i = 0; i < Count; ++i) {
      const TFieldDefinition& definition = *Definitions[i];
      param = static_cast<TZELTIMParam*>(Add());
      param->SetName(AnsiToUtf8(definition.FieldName));
      param->LoadFromEngine(definition, ValueBuffer);
      // From here the parameter is complete; with the pointer cleared, a failure in a later Add
      // deletes nothing that was already loaded.
      param = nullptr;
    }
  } catch (...) {
    // Deleted before EndUpdate, so the update ends on a list without the half-read parameter.
    delete param;
    EndUpdate();
    throw;
  }
  EndUpdate();
}

}  // namespace zeltim
