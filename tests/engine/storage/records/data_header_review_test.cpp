// The rules of a data file's header and field definitions, one damage at a time on a small
// sound table: what the check stops at, the line verifying logs with nothing changed, and the
// line and mend of a repair, after which the check passes.
#include "engine/storage/records/data_header_review.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "engine/storage/records/data_header.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/values/field_types.h"
#include "tests/engine/storage/records/three_field_header.h"

namespace zeltim {
namespace {

// Amount DECIMAL(0,2) at 25 (34 bytes), Notes BLOB at 60 (8), Name VARCHAR(20) at 69 (21):
// 91 bytes, records of 96, two of them in the file.
struct TTable {
  // Repair is handed this header, the fields and the size themselves, so its changes stay here for
  // later assertions.
  TDataHeader Header;
  std::array<TFieldDefinition, 3> Fields;
  int64_t FileSize = test::THREE_FIELD_HEADER_SIZE + 2 * 96;

  // Each field takes its data size plus one byte: 25 + 34 + 1 = 60 for Notes, 60 + 8 + 1 = 69 for
  // Name, 69 + 21 + 1 = 91 as the end, which rounds up to a multiple of 8 as 96. A case that
  // changes a size has to keep to this sum, or it sets off further findings.
  TTable() {
    Header.VersionNum = 6;
    // One past the last record, so 3 goes with two records in the file.
    Header.NextEndingRecord = 3;
    // A record inside the file, so the sound table starts with a free list that is not empty and a
    // repair can be seen to clear it.
    Header.NextFreeRecord = 2;
    Header.RecordLength = 96;
    Header.FieldCount = 3;
    Header.BlobFieldCount = 1;
    Fields[0] = Field(1, "Amount", dtBCD, 0, 34, 25);
    Fields[0].Decimals = 2;
    Fields[0].DataDecimals = 2;
    Fields[1] = Field(2, "Notes", dtBlob, 0, 8, 60);
    Fields[2] = Field(3, "Name", dtString, 20, 21, 69);
  }

  // Static, so that a test can also build fields without a table. Members not passed in keep their
  // defaults.
  static TFieldDefinition Field(uint16_t Num, const std::string& Name, uint8_t Type,
                                uint16_t Length, uint16_t DataSize, uint16_t Offset) {
    TFieldDefinition field;
    field.FieldNum = Num;
    field.FieldName = Name;
    field.DataType = Type;
    field.Length = Length;
    field.DataSize = DataSize;
    field.Offset = Offset;
    return field;
  }

  // The pointers lead into this table's own Fields, so a repair made through them shows up here.
  // They hold only while the table lives and stays in place.
  std::array<TFieldDefinition*, 3> Definitions() { return {&Fields[0], &Fields[1], &Fields[2]}; }

  // Everything the file would store, to see whether anything changed.
  std::vector<uint8_t> Image() const {
    // The header comes first, then one fixed-size slot for each definition in field order.
    // FileSize has no place in the image and must be compared separately.
    std::vector<uint8_t> image(DATA_HEADER_SIZE + 3 * FIELD_DEFINITION_SIZE);
    EncodeDataHeader(Header, std::span<uint8_t, DATA_HEADER_SIZE>(image.data(), DATA_HEADER_SIZE));
    for (size_t i = 0; i < Fields.size(); ++i) {
      EncodeFieldDefinition(
          Fields[i],
          std::span<uint8_t, FIELD_DEFINITION_SIZE>(
              image.data() + DATA_HEADER_SIZE + i * FIELD_DEFINITION_SIZE, FIELD_DEFINITION_SIZE));
    }
    return image;
  }

  // Collects the reported lines in order and passes the result out through Sound. The callback
  // returns normally, so one run can report several findings.
  std::vector<std::string> Review(TDataHeaderReview Mode, bool& Sound) {
    std::vector<std::string> lines;
    auto definitions = Definitions();
    Sound = ReviewDataHeader(Mode, Header, definitions, FileSize,
                             [&](const std::string& Line) { lines.push_back(Line); });
    return lines;
  }

  // Whether the check passes; it stops at the first problem.
  bool Checks() {
    // Thrown from the callback to leave the check at its first report. The type is local, so the
    // catch below cannot take some other exception for a finding.
    struct TStop {};
    auto definitions = Definitions();
    try {
      return ReviewDataHeader(TDataHeaderReview::Check, Header, definitions, FileSize,
                              [](const std::string&) { throw TStop{}; });
    } catch (const TStop&) {
      return false;
    }
  }
};

// A line as verifying logs it, without the ending a repair adds. CanBeFixed picks that ending and
// defaults to true, so only the hopeless cases spell it out.
struct TFinding {
  std::string Line;
  bool CanBeFixed = true;
};

// One case: Damage is applied to a fresh sound table, and Findings lists the lines expected in the
// order they are reported. It must not be empty, since the test reads its first entry.
struct TDamage {
  const char* Title;
  std::function<void(TTable&)> Damage;
  std::vector<TFinding> Findings;
  // What the repair must have left.
  std::function<void(const TTable&)> Mended;
};

// Most cases break one rule and expect one line, the same when verifying as when repairing. With a
// record length of 104, for example, the 192 bytes of records would not divide evenly, yet no
// alignment line is expected: the later rules go by the computed 96.
std::vector<TDamage> Damages() {
  // One character over the limit of 60. The case captures it by value because its function runs
  // after this local is gone.
  const std::string wideName(61, 'W');
  return {
      {"blank name",
       [](TTable& t) { t.Fields[1].FieldName = ""; },
       {{"Invalid field name (blank) for field # 2 in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Fields[1].FieldName, "Repaired_Fld2"); }},
      {"first character",
       [](TTable& t) { t.Fields[0].FieldName = "9Amount"; },
       {{"Invalid field name (first character) for field 9Amount in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Fields[0].FieldName, "_9Amount"); }},
      {"too long",
       [wideName](TTable& t) { t.Fields[0].FieldName = wideName; },
       {{"Invalid field name (too long) for field " + wideName + " in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Fields[0].FieldName, std::string(60, 'W')); }},
      {"duplicate name",
       [](TTable& t) { t.Fields[2].FieldName = "AMOUNT"; },
       {{"Invalid field name (duplicate) for field Amount in table header"}},
       [](const TTable& t) {
         // Names are compared without regard to case, and the earlier field of the pair is
         // renamed. The prefix is an underscore and the field number.
         EXPECT_EQ(t.Fields[0].FieldName, "_1Amount");
         EXPECT_EQ(t.Fields[2].FieldName, "AMOUNT");
       }},
      {"duplicate of a long name",
       [](TTable& t) {
         // Both names already fill the 60 characters, so the two-character prefix pushes the last
         // two out: 2 + 58 = 60.
         t.Fields[0].FieldName = std::string(60, 'L');
         t.Fields[2].FieldName = std::string(60, 'l');
       },
       {{"Invalid field name (duplicate) for field " + std::string(60, 'L') + " in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Fields[0].FieldName, "_1" + std::string(58, 'L')); }},
      {"duplicate whose mended name another field has",
       [](TTable& t) {
         // Field 2 clashes with Name in field 3. Its first mend, _2NAME, equals the _2Name of
         // field 1 when case is ignored, so a second try has to add a counter.
         t.Fields[0].FieldName = "_2Name";
         t.Fields[1].FieldName = "NAME";
       },
       {{"Invalid field name (duplicate) for field NAME in table header"}},
       [](const TTable& t) {
         EXPECT_EQ(t.Fields[0].FieldName, "_2Name");
         EXPECT_EQ(t.Fields[1].FieldName, "_2_1NAME");
       }},
      {"data type 0",
       [](TTable& t) {
         // The field then takes no bytes, so the rest of the layout is made to fit it.
         t.Fields[1].DataType = 0;
         // With no data, Notes still takes its one extra byte: Name moves to 60 + 0 + 1 = 61, and
         // 61 + 21 + 1 = 83 rounds up to 88.
         t.Fields[1].DataSize = 0;
         t.Fields[2].Offset = 61;
         t.Header.RecordLength = 88;
         t.Header.BlobFieldCount = 0;
         t.FileSize = test::THREE_FIELD_HEADER_SIZE + 2 * 88;
       },
       {{"Invalid field data type (Unknown) for field Notes in table header", false}},
       nullptr},
      {"length above 512",
       [](TTable& t) {
         // Name is cut to 512 characters and 513 bytes, so the record ends at 69 + 513 + 1 = 583,
         // rounded up to 584. With 96 left in the header, the record length would be reported too.
         t.Fields[2].Length = 600;
         t.Header.RecordLength = 584;  // as the mended length gives
         t.FileSize = test::THREE_FIELD_HEADER_SIZE + 2 * 584;
       },
       {{"Invalid field length for field Name in table header (600)"}},
       [](const TTable& t) {
         // The data size follows the mended length. The damage leaves it at 21, and that gets no
         // line of its own.
         EXPECT_EQ(t.Fields[2].Length, 512);
         EXPECT_EQ(t.Fields[2].DataSize, 513);
       }},
      {"wide length above 256",
       [](TTable& t) {
         // A wide character takes two bytes, so the limit in characters is half the narrow one and
         // the record length comes out at 584 again.
         t.Fields[2].SubType = stWideChar;
         t.Fields[2].Length = 300;
         t.Header.RecordLength = 584;
         t.FileSize = test::THREE_FIELD_HEADER_SIZE + 2 * 584;
       },
       {{"Invalid field length for field Name in table header (300)"}},
       [](const TTable& t) { EXPECT_EQ(t.Fields[2].Length, 256); }},
      {"length 0",
       [](TTable& t) {
         // One byte of data remains, so the record ends at 69 + 1 + 1 = 71, rounded up to 72. No
         // length can be worked out for the field, hence the finding that cannot be fixed.
         t.Fields[2].Length = 0;
         t.Fields[2].DataSize = 1;
         t.Header.RecordLength = 72;
         t.FileSize = test::THREE_FIELD_HEADER_SIZE + 2 * 72;
       },
       {{"Invalid field length for field Name in table header (0)", false}},
       nullptr},
      {"length of a type without one",
       [](TTable& t) { t.Fields[0].Length = 5; },
       {{"Invalid field length for field Amount in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Fields[0].Length, 0); }},
      {"limits and default",
       [](TTable& t) {
         // Amount is a decimal, and neither text is a number. Notes is a BLOB, for which even the
         // plain number 1 is refused as a limit. The lines come field by field, with the default
         // before the minimum.
         t.Fields[0].Default = "abc";
         t.Fields[0].Minimum = "1.5.1";
         t.Fields[1].Maximum = "1";
       },
       {{"Invalid default value for field Amount in table header"},
        {"Invalid minimum value for field Amount in table header"},
        {"Invalid maximum value for field Notes in table header"}},
       [](const TTable& t) {
         EXPECT_EQ(t.Fields[0].Default, "");
         EXPECT_EQ(t.Fields[0].Minimum, "");
         EXPECT_EQ(t.Fields[1].Maximum, "");
       }},
      {"decimals",
       [](TTable& t) { t.Fields[1].Decimals = 2; },
       {{"Invalid field decimals for field Notes in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Fields[1].Decimals, 0); }},
      {"offset",
       [](TTable& t) { t.Fields[1].Offset = 61; },
       {{"Invalid field offset for field Notes in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Fields[1].Offset, 60); }},
      {"number",
       [](TTable& t) { t.Fields[2].FieldNum = 2; },
       {{"Invalid field number for field Name in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Fields[2].FieldNum, 3); }},
      {"record length",
       [](TTable& t) { t.Header.RecordLength = 104; },
       {{"Invalid physical record length in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Header.RecordLength, 96); }},
      {"partial record",
       [](TTable& t) { t.FileSize += 10; },
       {{"Physical records not aligned on even record size boundaries"}},
       [](const TTable& t) { EXPECT_EQ(t.FileSize, test::THREE_FIELD_HEADER_SIZE + 2 * 96); }},
      {"record count",
       [](TTable& t) { t.Header.NextEndingRecord = 5; },
       {{"Physical record count not correct"}},
       [](const TTable& t) { EXPECT_EQ(t.Header.NextEndingRecord, 3); }},
      {"free record past the end",
       [](TTable& t) { t.Header.NextFreeRecord = 3; },
       {{"Invalid next free record pointer"}},
       nullptr},
      {"negative free record",
       [](TTable& t) { t.Header.NextFreeRecord = -1; },
       {{"Invalid next free record pointer"}},
       nullptr},
      {"BLOB field count",
       [](TTable& t) { t.Header.BlobFieldCount = 2; },
       {{"Invalid BLOB field count in table header"}},
       [](const TTable& t) { EXPECT_EQ(t.Header.BlobFieldCount, 1); }},
  };
}

TEST(DataHeaderReviewTest, SoundTablePassesAndRepairOnlyEmptiesTheFreeList) {
  TTable table;
  EXPECT_TRUE(table.Checks());
  bool sound = false;
  EXPECT_TRUE(table.Review(TDataHeaderReview::Verify, sound).empty());
  EXPECT_TRUE(sound);
  EXPECT_TRUE(table.Review(TDataHeaderReview::Repair, sound).empty());
  EXPECT_TRUE(sound);
  // Emptying the free list and marking the header dirty produce no line and leave the result true.
  EXPECT_EQ(table.Header.NextFreeRecord, 0);
  EXPECT_TRUE(table.Header.IsDirty);
}

TEST(DataHeaderReviewTest, EachDamageIsFoundVerifiedAndMended) {
  for (const TDamage& damage : Damages()) {
    SCOPED_TRACE(damage.Title);
    TTable table;
    damage.Damage(table);
    // True when the check is expected to stop at the damage, which is found by the text of the
    // first finding.
    const bool counted = damage.Findings.front().Line.find("BLOB field count") == std::string::npos;
    // The check does not count BLOB fields; it stops at every other problem.
    EXPECT_EQ(table.Checks(), !counted);

    const std::vector<uint8_t> before = table.Image();
    const int64_t sizeBefore = table.FileSize;
    std::vector<std::string> verified;
    std::vector<std::string> repaired;
    bool fixable = true;
    // The same findings give both expected logs: bare lines for verifying, lines with an ending
    // for repairing. One finding that cannot be fixed makes the whole table unfixable.
    for (const TFinding& finding : damage.Findings) {
      verified.push_back(finding.Line);
      repaired.push_back(finding.Line +
                         (finding.CanBeFixed ? ", error fixed" : ", error cannot be fixed"));
      fixable = fixable && finding.CanBeFixed;
    }
    // Starts as true so that the false expected below must come from the review.
    bool sound = true;
    EXPECT_EQ(table.Review(TDataHeaderReview::Verify, sound), verified);
    EXPECT_FALSE(sound);
    EXPECT_EQ(table.Image(), before);
    EXPECT_EQ(table.FileSize, sizeBefore);

    // Runs on the same damaged table, which works because verifying left it alone. The result is
    // false even when everything was mended, as it tells whether problems were found.
    EXPECT_EQ(table.Review(TDataHeaderReview::Repair, sound), repaired);
    EXPECT_FALSE(sound);
    EXPECT_EQ(table.Header.NextFreeRecord, 0);
    EXPECT_TRUE(table.Header.IsDirty);
    // Empty for cases with nothing more to compare, such as the free record ones, whose mend is
    // the zero asserted above for every case.
    if (damage.Mended) damage.Mended(table);
    // A finding that could not be fixed must still stop the check after the repair.
    EXPECT_EQ(table.Checks(), fixable);
  }
}

TEST(DataHeaderReviewTest, RecordLengthPastTheLargestRecordCannotBeMended) {
  // 128 fields of VARCHAR(512) need 25 + 128 x 514 bytes, more than a record may have; the
  // header's 16-bit length would wrap, so the repair leaves it.
  std::vector<TFieldDefinition> fields(128);
  std::vector<TFieldDefinition*> definitions;
  // The vector has its full size before any address is taken, so the pointers stay valid. The last
  // offset, 25 + 514 x 127 = 65303, still fits 16 bits, which leaves the record length as the only
  // finding.
  for (size_t i = 0; i < fields.size(); ++i) {
    fields[i] = TTable::Field(uint16_t(i + 1), "F" + std::to_string(i + 1), dtString, 512, 513,
                              uint16_t(25 + 514 * i));
    definitions.push_back(&fields[i]);
  }
  TDataHeader header;
  header.VersionNum = 6;
  header.FieldCount = 128;
  // The largest multiple of 8 that 16 bits hold. The fields need 65817 bytes, rounded up to 65824,
  // which would wrap to 288.
  header.RecordLength = 65528;
  // No records: the next one would be number 1, and the file ends right after its definitions, so
  // the alignment and count rules have nothing to report.
  header.NextEndingRecord = 1;
  int64_t fileSize = 512 + 128 * 768;
  std::vector<std::string> lines;
  EXPECT_FALSE(ReviewDataHeader(TDataHeaderReview::Repair, header, definitions, fileSize,
                                [&](const std::string& Line) { lines.push_back(Line); }));
  EXPECT_EQ(lines, std::vector<std::string>{
                       "Invalid physical record length in table header, error cannot be fixed"});
  EXPECT_EQ(header.RecordLength, 65528);
}

}  // namespace
}  // namespace zeltim
