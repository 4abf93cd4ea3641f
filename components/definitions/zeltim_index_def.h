// TZELTIMIndexDef, one index of a table as the table component describes it: the framework's
// name, key fields and options plus what the engine keeps beside them (descending key
// fields, key compression, the no-statistics flag), with the couplings between key fields,
// descending fields and options.
#pragma once

#include <cstdint>
#include <string>

#include "platform/db/collections/named_item.h"
#include "platform/db/defs/index_defs.h"

namespace zeltim {

// The engine's key compression; the values are the engine's.
enum class TIndexCompression : uint8_t { icNone, icDuplicateByte, icTrailingByte, icFull };

class TZELTIMIndexDef : public zplat::TNamedItem {
 public:
  explicit TZELTIMIndexDef(zplat::TCollection* Collection = nullptr);
  // Every value stored as given.
  TZELTIMIndexDef(zplat::TCollection* Collection, const std::string& Name,
                  const std::string& Fields, zplat::TIndexOptions Options,
                  const std::string& DescFields, TIndexCompression Compression,
                  bool NoKeyStatistics);

  // The key field names separated by ";"; empty for an expression index.
  std::string Fields() const;
  // Clears ixExpression and stores the value (when it differs or ixExpression was set).
  void SetFields(const std::string& Value);
  // The stored key text, also of an expression index.
  const std::string& FieldExpression() const { return FFieldExpression; }
  const std::string& DescFields() const { return FDescFields; }
  // A changed non-empty value adds ixDescending.
  void SetDescFields(const std::string& Value);
  zplat::TIndexOptions Options() const { return FOptions; }
  // A changed value with ixDescending and no descending fields makes every key field
  // descending.
  void SetOptions(zplat::TIndexOptions Value);
  TIndexCompression Compression() const { return FCompression; }
  void SetCompression(TIndexCompression Value) { FCompression = Value; }
  bool NoKeyStatistics() const { return FNoKeyStatistics; }
  void SetNoKeyStatistics(bool Value) { FNoKeyStatistics = Value; }

  // The name; an unnamed primary index shows as "<Primary>".
  std::string DisplayName() const override;

  // From a framework index definition (name, fields, descending fields, options; no
  // compression, statistics kept) or another TZELTIMIndexDef (everything), in one update of
  // the collection; any other source raises the assign error.
  void Assign(zplat::TPersistent* Source) override;

 protected:
  // To a framework index definition, in one update of its collection: name, fields,
  // descending fields, options.
  void AssignTo(zplat::TPersistent* Dest) override;

 private:
  void AssignFrom(const std::string& Name, const std::string& Fields, const std::string& DescFields,
                  zplat::TIndexOptions Options, TIndexCompression Compression,
                  bool NoKeyStatistics);

  std::string FFieldExpression;
  std::string FDescFields;
  zplat::TIndexOptions FOptions = 0;
  TIndexCompression FCompression = TIndexCompression::icNone;
  bool FNoKeyStatistics = false;
};

}  // namespace zeltim
