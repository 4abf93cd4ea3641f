// The checks of a definition set: each documented edge one case of a table, the completed
// definitions they leave, the error names, and the page size chosen for result tables.
#include <functional>
#include <string>

#include "engine/storage/errors/error_codes.h"
#include "tests/engine/cursor/maintenance/maintenance_fixture.h"

namespace zeltim::test {
namespace {

using TableDefinitionTest = MaintenanceTest;

// Verifies Set as creation does; answers the code raised, 0 when it passed.
uint16_t Verify(TDataCursor& Cursor, TDefinitionSet& Set) {
  // Set is taken by non-const reference because a passing verification writes its results back
  // into it: trimmed names, sizes, offsets and the filled-in indexes are read from Set after this
  // call. A set that has been through it is therefore no longer the one that was built.
  return ErrorCodeOf([&] {
    Cursor.VerifyTableDefinition(Set.LocaleID, Set.Encrypted, Set.Password, Set.IndexPageSize,
                                 Set.BlobBlockSize, 0, Set.Fields, Set.IndexCount, Set.Indexes,
                                 false);
  });
}

// A string field whose key takes Bytes bytes (flag byte and value with its terminator).
uint16_t AddKeyString(TDefinitionSet& Set, const std::string& Name, int32_t Bytes) {
  // The length is the key size less the flag byte and the terminator, so 337 key bytes ask for a
  // string of 335. A string may be 512 long, which makes 514 the largest Bytes that can pass. The
  // answer is the number of the new field, ready to go into a key list.
  return Set.Add(Name, dtString, 0, static_cast<uint16_t>(Bytes - 2));
}

// The cases change a small valid set by position: Fields[0] is the integer Id, Fields[1] a string
// and Fields[2] the BLOB, while slot 31 of Indexes holds the full-text index. A case should break
// one rule, so that the expected code can come from that rule alone.
TEST_F(TableDefinitionTest, EachDocumentedEdgePassesOrFailsWithItsCode) {
  const struct {
    const char* Name;
    // Gets a set of its own to change, so a case may add fields and indexes freely without
    // touching the next one.
    std::function<void(TDefinitionSet&)> Change;
    // 0 stands for a set that must pass. Limits are mostly tested in pairs, the last value that
    // passes and the first that fails.
    uint16_t Code;
  } cases[] = {
      {"valid as built", [](TDefinitionSet&) {}, 0},
      // Names.
      {"RecordID", [](TDefinitionSet& S) { S.Fields[1].FieldName = "recordid"; },
       ZELTIM_INVALIDFIELDNAME},
      {"RecordHash", [](TDefinitionSet& S) { S.Fields[1].FieldName = "RECORDHASH"; },
       ZELTIM_INVALIDFIELDNAME},
      {"underscore", [](TDefinitionSet& S) { S.Fields[1].FieldName = "_name"; }, 0},
      {"code 199",
       [](TDefinitionSet& S) {
         // The literal is split because a hex escape takes in as many hex digits as follow it, and
         // both "a" and "d" are hex digits. Written in one piece, the escape would not end after
         // C7.
         S.Fields[1].FieldName =
             "\xC7"
             "ad";
       },
       0},
      {"code 255",
       [](TDefinitionSet& S) {
         // Split for the same reason as above. Together the two cases show that a name may begin
         // with some codes above 127, such as 199, but not with 255.
         S.Fields[1].FieldName =
             "\xFF"
             "ad";
       },
       ZELTIM_INVALIDFIELDNAME},
      {"digit", [](TDefinitionSet& S) { S.Fields[1].FieldName = "1st"; }, ZELTIM_INVALIDFIELDNAME},
      {"blank", [](TDefinitionSet& S) { S.Fields[1].FieldName = "   "; }, ZELTIM_INVALIDFIELDNAME},
      {"duplicate name", [](TDefinitionSet& S) { S.Fields[1].FieldName = "  iD "; },
       ZELTIM_INVALIDFIELDNAME},
      {"duplicate number", [](TDefinitionSet& S) { S.Fields[1].FieldNum = 1; },
       ZELTIM_INVALIDFLDTYPE},
      // Types and lengths.
      {"type 0", [](TDefinitionSet& S) { S.Fields[1].DataType = 0; }, ZELTIM_INVALIDFLDTYPE},
      {"type 13", [](TDefinitionSet& S) { S.Fields[1].DataType = 13; }, ZELTIM_INVALIDFLDTYPE},
      {"widechar 256",
       [](TDefinitionSet& S) {
         // Wide characters take two bytes, so 256 of them fill the same 512 bytes that limit a
         // plain string.
         S.Fields[1].SubType = stWideChar;
         S.Fields[1].Length = 256;
       },
       0},
      {"widechar 257",
       [](TDefinitionSet& S) {
         // One character more makes 514 bytes of text, although 257 would be a fine length for a
         // plain string.
         S.Fields[1].SubType = stWideChar;
         S.Fields[1].Length = 257;
       },
       ZELTIM_INVALIDFLDTYPE},
      {"varchar 512", [](TDefinitionSet& S) { S.Fields[1].Length = 512; }, 0},
      {"varchar 513", [](TDefinitionSet& S) { S.Fields[1].Length = 513; }, ZELTIM_INVALIDFLDTYPE},
      {"varchar 0", [](TDefinitionSet& S) { S.Fields[1].Length = 0; }, ZELTIM_INVALIDFLDTYPE},
      {"bytes 513",
       [](TDefinitionSet& S) {
         // The type is switched from string to bytes, which shows that the limit of 512 is not
         // tied to strings.
         S.Fields[1].DataType = dtBytes;
         S.Fields[1].Length = 513;
       },
       ZELTIM_INVALIDFLDTYPE},
      // Defaults and limits.
      {"BLOB default", [](TDefinitionSet& S) { S.Fields[2].Default = "x"; },
       ZELTIM_INVALIDVCHKSTRUCT},
      {"integer default", [](TDefinitionSet& S) { S.Fields[0].Default = "seven"; },
       ZELTIM_INVALIDVCHKSTRUCT},
      {"integer maximum", [](TDefinitionSet& S) { S.Fields[0].Maximum = "99"; }, 0},
      {"timestamp CURRENT_DATE",
       [](TDefinitionSet& S) {
         // The string field is turned into a timestamp first, as the keyword is judged against the
         // field's type: a date can fill a timestamp.
         S.Fields[1].DataType = dtTimestamp;
         S.Fields[1].Default = "CURRENT_DATE";
       },
       0},
      {"date CURRENT_TIME",
       [](TDefinitionSet& S) {
         // The reverse does not hold, since a time cannot fill a date. The keyword sits in Minimum
         // here, so the limits are seen to be checked like the default.
         S.Fields[1].DataType = dtDate;
         S.Fields[1].Minimum = "CURRENT_TIME";
       },
       ZELTIM_INVALIDVCHKSTRUCT},
      // Compression and computed fields.
      {"BLOB compression 9", [](TDefinitionSet& S) { S.Fields[2].Compression = 9; }, 0},
      {"BLOB compression 10", [](TDefinitionSet& S) { S.Fields[2].Compression = 10; },
       ZELTIM_INVALIDFLDTYPE},
      {"string compression", [](TDefinitionSet& S) { S.Fields[1].Compression = 1; },
       ZELTIM_INVALIDFLDTYPE},
      {"computed field", [](TDefinitionSet& S) { S.Fields[1].ExpressionField = true; },
       ZELTIM_INVALIDFLDTYPE},
      // Table parameters.
      {"no fields", [](TDefinitionSet& S) { S.Fields.clear(); }, ZELTIM_FLDLIMIT},
      {"1,025 fields",
       [](TDefinitionSet& S) {
         while (S.Fields.size() < 1025) S.Add("F" + std::to_string(S.Fields.size()), dtInteger);
       },
       ZELTIM_FLDLIMIT},
      {"page 1020", [](TDefinitionSet& S) { S.IndexPageSize = 1020; }, ZELTIM_INDEXLIMIT},
      {"page 16392", [](TDefinitionSet& S) { S.IndexPageSize = 16392; }, ZELTIM_INDEXLIMIT},
      {"31 indexes", [](TDefinitionSet& S) { S.IndexCount = 31; }, ZELTIM_INDEXLIMIT},
      {"block 56", [](TDefinitionSet& S) { S.BlobBlockSize = 56; }, ZELTIM_BLOBLIMIT},
      {"block 65544", [](TDefinitionSet& S) { S.BlobBlockSize = 65544; }, ZELTIM_BLOBLIMIT},
      {"blank password",
       [](TDefinitionSet& S) {
         S.Encrypted = true;
         // Nothing is left of this password once its blanks are trimmed, and an encrypted table
         // needs one.
         S.Password = "  ";
       },
       ZELTIM_INVALIDPASSWORD},
      {"password of 128",
       [](TDefinitionSet& S) {
         S.Encrypted = true;
         // 130 characters as given but 128 after trimming, so the limit applies to the trimmed
         // password.
         S.Password = " " + std::string(128, 'p') + " ";
       },
       0},
      {"password of 129",
       [](TDefinitionSet& S) {
         S.Encrypted = true;
         S.Password = std::string(129, 'p');
       },
       ZELTIM_INVALIDPASSWORD},
      {"Turkish locale", [](TDefinitionSet& S) { S.LocaleID = 1055; }, 0},
      {"unknown locale", [](TDefinitionSet& S) { S.LocaleID = 0x7777; }, ZELTIM_CANNOTLOADLDDRV},
      // Indexes.
      {"secondary name with a digit", [](TDefinitionSet& S) { S.AddIndex("2nd", {2}, false); },
       ZELTIM_INVALIDINDEXNAME},
      {"secondary name empty", [](TDefinitionSet& S) { S.AddIndex(" ", {2}, false); },
       ZELTIM_INVALIDINDEXNAME},
      {"secondary names alike",
       [](TDefinitionSet& S) {
         S.AddIndex("ByName", {2}, false);
         // Names are compared without case or surrounding blanks, so this is "ByName" again. The
         // different key fields and the unique flag do not make it another index.
         S.AddIndex(" BYNAME", {1, 2}, true);
       },
       ZELTIM_INDEXEXISTS},
      {"compression 3", [](TDefinitionSet& S) { S.Indexes[0].KeyCompressionType = 3; }, 0},
      {"compression 4", [](TDefinitionSet& S) { S.Indexes[0].KeyCompressionType = 4; },
       ZELTIM_INDEXLIMIT},
      {"key with a gap",
       [](TDefinitionSet& S) {
         // The first 0 ends a key's field list; a field number after it makes the list ambiguous
         // and is refused instead of being ignored.
         S.AddIndex("Gap", {1, 0, 2}, false);
       },
       ZELTIM_INVALIDIDXDESC},
      {"key of an unknown field",
       [](TDefinitionSet& S) {
         S.AddIndex("Odd", {1, 77}, false);
       },
       ZELTIM_INVALIDIDXDESC},
      {"key of pseudo-fields",
       [](TDefinitionSet& S) {
         // Neither number is in the field list, yet both are accepted where 77 above is not. The
         // full-text index is stricter and refuses 65535 further down.
         S.AddIndex("Ids", {65535, 65534}, true);
       },
       0},
      {"key of a BLOB", [](TDefinitionSet& S) { S.AddIndex("ByNote", {3}, false); },
       ZELTIM_SEARCHCOLREQD},
      {"full text on an integer", [](TDefinitionSet& S) { S.Indexes[31].KeyFields[1] = 1; },
       ZELTIM_SEARCHCOLREQD},
      {"full text on a string", [](TDefinitionSet& S) { S.Indexes[31].KeyFields[1] = 2; }, 0},
      {"full text on a graphic", [](TDefinitionSet& S) { S.Fields[2].SubType = stGraphic; },
       ZELTIM_SEARCHCOLREQD},
      {"full text with a gap", [](TDefinitionSet& S) { S.Indexes[31].KeyFields[2] = 2; },
       ZELTIM_INVALIDIDXDESC},
      {"full text on RecordID", [](TDefinitionSet& S) { S.Indexes[31].KeyFields[0] = 65535; },
       ZELTIM_INVALIDIDXDESC},
      {"unique key of 337",
       [](TDefinitionSet& S) { S.AddIndex("Wide", {AddKeyString(S, "Wide", 337)}, true); }, 0},
      {"unique key of 338",
       [](TDefinitionSet& S) { S.AddIndex("Wide", {AddKeyString(S, "Wide", 338)}, true); },
       ZELTIM_INVALIDKEY},
      {"key of 4106 on 16K pages",
       [](TDefinitionSet& S) {
         S.IndexPageSize = 16384;
         // Seven strings at the largest key size and one of 508 give 7 * 514 + 508 = 4106. A third
         // of a 16,384-byte page would be 5,461, so on large pages the limit is lower than the
         // third that holds for 1,024 bytes. The braced list is evaluated from left to right,
         // which adds the fields in order.
         S.AddIndex(
             "Wide",
             {AddKeyString(S, "A", 514), AddKeyString(S, "B", 514), AddKeyString(S, "C", 514),
              AddKeyString(S, "D", 514), AddKeyString(S, "E", 514), AddKeyString(S, "F", 514),
              AddKeyString(S, "G", 514), AddKeyString(S, "H", 508)},
             false);
       },
       0},
      {"key of 4107 on 16K pages",
       [](TDefinitionSet& S) {
         S.IndexPageSize = 16384;
         S.AddIndex(
             "Wide",
             {AddKeyString(S, "A", 514), AddKeyString(S, "B", 514), AddKeyString(S, "C", 514),
              AddKeyString(S, "D", 514), AddKeyString(S, "E", 514), AddKeyString(S, "F", 514),
              AddKeyString(S, "G", 514), AddKeyString(S, "H", 509)},
             false);
       },
       ZELTIM_INVALIDKEY},
      // 128 fields of 513 key bytes each sum to 65,664, which a 16-bit sum takes for 128.
      {"128 fields of 513 bytes",
       [](TDefinitionSet& S) {
         S.IndexPageSize = 16384;
         // The numbers are collected as the fields are added, because they depend on how many
         // fields the set already has.
         std::vector<uint16_t> keys;
         for (int i = 0; i < 128; ++i)
           keys.push_back(AddKeyString(S, "K" + std::to_string(i), 513));
         S.AddIndex("Huge", keys, true);
       },
       ZELTIM_INVALIDKEY},
  };
  TDataCursor& cursor = TableCursor();
  for (const auto& c : cases) {
    // Built anew for each case: both the change and the verification alter the set, and leftovers
    // would decide the next result.
    TDefinitionSet set = SimpleSet();
    c.Change(set);
    EXPECT_EQ(Verify(cursor, set), c.Code) << c.Name;
  }
}

TEST_F(TableDefinitionTest, PassingDefinitionsAreCompleted) {
  TDefinitionSet set;
  // The blanks and the length are there to be removed: an integer has a fixed size, so its Length
  // must come back as 0.
  set.Add("  Id  ", dtInteger, 0, 40);
  set.Add("Amount", dtBCD, 0, 9);
  set.Fields.back().Decimals = 2;
  set.Add("Name", dtString, stWideChar, 10);
  // Decimals mean nothing for a string and must be reset to 0, whereas the 2 of the BCD field
  // above is kept and copied to DataDecimals.
  set.Fields.back().Decimals = 3;
  // The name is ten characters over the 60 that are kept, and the length gives a key of 337 bytes,
  // the largest for this page size.
  set.Add(std::string(70, 'L'), dtString, 0, 337 - 2);
  set.AddIndex("  ByName ", {3, 1}, false);
  set.AddIndex("Long", {4}, false);
  // A name for the primary index does not survive. No key field is set for it either, which is
  // what brings in the record ID.
  set.Indexes[PRIMARY_INDEX_POS].IndexName = "ignored";
  set.Indexes[TEXT_INDEX_POS].KeyFields[0] = 3;
  TDataCursor& cursor = TableCursor();
  ASSERT_EQ(Verify(cursor, set), 0);

  const std::vector<TFieldDefinition>& f = set.Fields;
  EXPECT_EQ(f[0].FieldName, "Id");
  EXPECT_EQ(f[0].Length, 0);
  EXPECT_EQ(f[3].FieldName, std::string(60, 'L'));
  EXPECT_EQ(f[1].Decimals, 2);
  EXPECT_EQ(f[1].DataDecimals, 2);
  EXPECT_EQ(f[2].Decimals, 0);
  // The integer takes 4 bytes, the ten wide characters 10 * 2 + 1 = 21 and the long string 335 + 1
  // = 336, with one terminator byte for either string.
  const uint16_t sizes[] = {4, 34, 21, 336};
  uint16_t offset = 25;
  for (size_t i = 0; i < f.size(); ++i) {
    EXPECT_EQ(f[i].DataSize, sizes[i]) << i;
    EXPECT_EQ(f[i].Offset, offset) << i;
    // Each field takes one byte beyond its data, so the offsets run 25, 30, 65 and 87.
    offset = static_cast<uint16_t>(offset + sizes[i] + 1);
  }

  // The automatic primary index on the record ID.
  const TIndexDefinition& primary = set.Indexes[PRIMARY_INDEX_POS];
  EXPECT_TRUE(primary.IndexName.empty());
  EXPECT_TRUE(primary.KeyUnique);
  EXPECT_EQ(primary.KeyFields[0], RECORD_ID_FIELD_NUM);
  EXPECT_EQ(primary.KeyFieldCount, 1);
  // Four bytes of record ID and the flag byte. The index is unique, so no second record ID is
  // added.
  EXPECT_EQ(primary.KeySize, 5);
  const TIndexDefinition& byName = set.Indexes[1];
  EXPECT_EQ(byName.IndexName, "ByName");
  EXPECT_EQ(byName.KeyFieldCount, 2);
  // Name and Id with a flag byte each, then 4 bytes of record ID, which a non-unique key carries
  // to tell equal keys apart: 22 + 5 + 4 = 31.
  EXPECT_EQ(byName.KeySize, (21 + 1) + (4 + 1) + 4);
  // A key of 337 bytes fills a third of a 1,024-byte page; non-unique it takes the
  // record ID as well.
  EXPECT_EQ(set.Indexes[2].KeySize, 341);
  const TIndexDefinition& text = set.Indexes[TEXT_INDEX_POS];
  // The test gave this index nothing but its key field; the name, the key size, the compression
  // and the missing statistics are filled in by the verification.
  EXPECT_EQ(text.IndexName, "Sys Text");
  EXPECT_EQ(text.KeySize, 68);
  EXPECT_EQ(text.KeyCompressionType, 3);
  EXPECT_TRUE(text.NoKeyStatistics);
  EXPECT_EQ(text.KeyFieldCount, 1);
}

TEST_F(TableDefinitionTest, ErrorsNameTheFieldTheIndexAndTheRightTable) {
  TDataCursor& cursor = TableCursor();
  cursor.SetErrorTableName("Shown");
  // The code and names of the error the set raises.
  struct TRaised {
    uint16_t Code = 0;
    std::string Field, Index, Table;
  };
  // Takes the set by value, since the verification writes into what it gets. If nothing is raised,
  // the result keeps code 0 and empty names, and the checks below fail.
  const auto raised = [&](TDefinitionSet Set) {
    TRaised result;
    try {
      cursor.VerifyTableDefinition(0, false, "", Set.IndexPageSize, 512, 0, Set.Fields,
                                   Set.IndexCount, Set.Indexes, false);
    } catch (const EZELTIMEngineError& E) {
      result = {E.ErrorCode(), E.ErrorFieldName(), E.ErrorIndexName(), E.ErrorTableName()};
    }
    return result;
  };

  TDefinitionSet badField = SimpleSet();
  // Trimmed, this is the name of the first field. The error must carry the trimmed form.
  badField.Fields[1].FieldName = " Id";
  TRaised e = raised(badField);
  EXPECT_EQ(e.Code, ZELTIM_INVALIDFIELDNAME);
  EXPECT_EQ(e.Field, "Id");
  EXPECT_EQ(e.Table, "Shown");

  TDefinitionSet gap = SimpleSet();
  // The error names the 0 in the gap, not the field number 1 that follows it.
  gap.AddIndex("Gap", {2, 0, 1}, true);
  e = raised(gap);
  EXPECT_EQ(e.Code, ZELTIM_INVALIDIDXDESC);
  EXPECT_EQ(e.Field, "0");
  EXPECT_EQ(e.Index, "Gap");
  // An error in an index carries the name SAMPLE_TABLE, while the field error above carries the
  // name given to SetErrorTableName.
  EXPECT_EQ(e.Table, SAMPLE_TABLE);

  TDefinitionSet unknown = SimpleSet();
  unknown.Indexes[PRIMARY_INDEX_POS].KeyFields[1] = 42;
  e = raised(unknown);
  EXPECT_EQ(e.Code, ZELTIM_INVALIDIDXDESC);
  // No field has this number, so the number itself stands in for a name. The primary index has no
  // stored name and is reported as "Primary".
  EXPECT_EQ(e.Field, "42");
  EXPECT_EQ(e.Index, "Primary");

  TDefinitionSet blob = SimpleSet();
  blob.AddIndex("ByNote", {3}, true);
  e = raised(blob);
  EXPECT_EQ(e.Code, ZELTIM_SEARCHCOLREQD);
  // Here the field exists, and the error gives its name instead of the number 3.
  EXPECT_EQ(e.Field, "Note");
  EXPECT_EQ(e.Index, "ByNote");
}

// The expected sizes are the smallest of 4096, 8192 and 16384 that hold sixteen keys: 16 * 256 =
// 4096 still fits, and 257 needs 8192. A non-unique key counts 4 bytes more for the record ID, so
// its edge is at 252, as 252 + 4 = 256.
TEST_F(TableDefinitionTest, MaxPageSizeFollowsTheLargestKey) {
  const struct {
    int32_t KeyBytes;  // of the one secondary index, 0 for none
    bool Unique;
    int32_t PageSize;
  } cases[] = {
      {0, true, 4096},    {256, true, 4096},  {257, true, 8192},
      {252, false, 4096}, {253, false, 8192}, {300, true, 8192},
      {512, true, 8192},  {513, true, 16384}, {600, true, 16384},
  };
  for (const auto& c : cases) {
    TDefinitionSet set = SimpleSet();
    // Emptied so that the function has to put the record ID there itself, which is checked after
    // the call.
    set.Indexes[PRIMARY_INDEX_POS].KeyFields[0] = 0;
    if (c.KeyBytes > 0) set.AddIndex("Key", {AddKeyString(set, "K", c.KeyBytes)}, c.Unique);
    // Sizes come from the types, whatever the definitions said.
    for (TFieldDefinition& field : set.Fields) field.DataSize = 1;
    // With the DataSize of 1 taken at its word, even the key of 600 bytes would look small and get
    // 4096. The function is static and needs no cursor or verified set.
    EXPECT_EQ(TDataCursor::GetMaxPageSize(set.Fields, set.IndexCount, set.Indexes), c.PageSize)
        << c.KeyBytes;
    EXPECT_EQ(set.Indexes[PRIMARY_INDEX_POS].KeyFields[0], RECORD_ID_FIELD_NUM);
  }
}

}  // namespace
}  // namespace zeltim::test
