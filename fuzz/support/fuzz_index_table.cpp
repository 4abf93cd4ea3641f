#include "fuzz/support/fuzz_index_table.h"

#include <utility>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_key_fields.h"
#include "engine/storage/records/field_sizes.h"
#include "engine/storage/records/record_layout.h"
#include "engine/storage/values/field_types.h"
#include "fuzz/support/fuzz_support.h"

namespace zeltim::fuzz {

namespace {
constexpr int32_t PAGE_SIZES[4] = {1024, 2048, 4096, 16384};
}  // namespace

TFuzzIndexTable::TFuzzIndexTable(uint8_t Settings) : FPageSize(PAGE_SIZES[Settings & 3]) {
  const std::pair<uint8_t, uint16_t> types[] = {
      {dtString, 20}, {dtInteger, 0}, {dtBlob, 0},     {dtString, 10},   {dtBCD, 0},
      {dtFloat, 0},   {dtBytes, 16},  {dtLargeInt, 0}, {dtTimestamp, 0}, {dtWord, 0}};
  uint16_t offset = RECORD_HEADER_SIZE;
  for (const auto& [type, length] : types) {
    TFieldDefinition field;
    field.FieldNum = static_cast<uint16_t>(FFields.size() + 1);
    field.FieldName = "Field" + std::to_string(field.FieldNum);
    field.DataType = type;
    field.SubType = type == dtBlob ? stMemo : stNone;
    field.Length = length;
    CalcFieldDataSize(field);
    field.Offset = offset;
    offset = static_cast<uint16_t>(offset + field.DataSize + 1);
    FFields.push_back(field);
  }
  if ((Settings & 4) != 0) {
    GetDataEngine()->CryptoInit(FUZZ_TABLE_KEY.data(), static_cast<int32_t>(FUZZ_TABLE_KEY.size()),
                                FCipher, FCipherBytes);
  }
}

TFuzzIndexTable::~TFuzzIndexTable() {
  if (FCipher != nullptr) GetDataEngine()->FreeCryptoContext(FCipher, FCipherBytes);
}

void TFuzzIndexTable::Encrypt(void* Buffer, int32_t BufferSize) {
  GetDataEngine()->Encrypt(FCipher, Buffer, BufferSize);
}

void TFuzzIndexTable::Decrypt(void* Buffer, int32_t BufferSize) {
  GetDataEngine()->Decrypt(FCipher, Buffer, BufferSize);
}

const TFieldDefinition* TFuzzIndexTable::GetFieldDefinitionByPos(uint16_t FieldIndex) const {
  if (FieldIndex < 1 || FieldIndex > FFields.size()) return nullptr;
  return &FFields[FieldIndex - 1];
}

void SetKeyPath(TIndexFile& File, uint8_t Slot, TCursorKeyPath& Path) {
  const TIndexDefinition& definition = *File.GetIndexDefinition(Slot);
  Path.FIndexPos = Slot;
  Path.FKeySize = definition.KeySize;
  Path.FKeyUnique = definition.KeyUnique;
  Path.FKeyFieldCount = definition.KeyFieldCount;
  Path.FKeyFields = definition.KeyFields;
  Path.FKeyDescendingFields = definition.KeyDescendingFields;
  Path.FLocaleID = 0x041F;
  for (int32_t i = 0; i < MAX_KEY_FIELDS; ++i) {
    Path.FKeyFieldDefinitions[i] = FindFieldByNumber(*File.Layout(), definition.KeyFields[i]);
  }
}

}  // namespace zeltim::fuzz
