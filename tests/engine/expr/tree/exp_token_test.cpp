/*
 * Checks a single expression node: how its value buffer follows the data size, what Copy and
 * CopyValue take over, how argument slots grow, which fields Compare weighs and in what form a
 * value is handed to a custom function. The nodes live on the stack and merely point at each
 * other, which works because a node does not free the nodes it refers to. Most tests run a table
 * of cases through one loop, and the case's name or size in the message tells which one failed.
 */
#include "engine/expr/tree/exp_token.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/expr/tree/param_blob_slot.h"
#include "tests/engine/expr/tree/named_data_source.h"

namespace zeltim {
namespace {

// The steps run on one node, so the order of the table matters: 3000 keeps 4000 bytes because 4000
// came before it, 10 falls back to 1024, and 7 gets a new buffer after 0 released the old one.
TEST(ExpToken, ValueBufferFollowsOneSizingRule) {
  TExpToken node;
  EXPECT_EQ(node.ValueBufferSize(), 1024);
  struct Step {
    int32_t DataSize, BufferSize;
  };
  // 1 to 1,024 gives exactly 1,024; larger sizes only grow; 0 releases.
  const Step steps[] = {{4000, 4000}, {3000, 4000}, {5000, 5000}, {10, 1024}, {1024, 1024},
                        {1025, 1025}, {1, 1024},    {0, 0},       {7, 1024}};
  for (const Step& step : steps) {
    node.SetDataSize(step.DataSize);
    EXPECT_EQ(node.DataSize(), step.DataSize);
    EXPECT_EQ(node.ValueBufferSize(), step.BufferSize) << step.DataSize;
    // Value() is null exactly when the buffer size is 0, so callers must not write through it
    // after SetDataSize(0).
    EXPECT_EQ(node.Value() == nullptr, step.BufferSize == 0);
  }
}

// Filling the first 1024 bytes with 0xAB tells old bytes from new ones: after growth to 3000, byte
// 1023 must still be 0xAB and bytes 1024 to 2999 must be zero.
TEST(ExpToken, GrownBytesAreZero) {
  TExpToken node;
  std::memset(node.Value(), 0xAB, 1024);
  node.SetDataSize(3000);
  // ASSERT stops at the first wrong byte instead of reporting up to 1976 of them.
  for (int32_t i = 1024; i < 3000; ++i) ASSERT_EQ(node.Value()[i], 0) << i;
  EXPECT_EQ(node.Value()[1023], 0xAB);
}

// The source gets a value other than the default in nearly every field, so that a field Copy
// leaves out shows up in the checks below.
TEST(ExpToken, CopyTakesAllButPositionParameterAndDefinition) {
  TExpToken left, right, parent, first, param;
  TExpToken source;
  test::TNamedDataSource table("a");
  source.SetTokenLiteral("a.Name");
  source.SetTokenType(etFIELD);
  source.SetTokenOperator(eoNOTDEFINED);
  source.SetOptimizeLevel(olPartial);
  source.SetOptimizeCount(17);
  source.SetOptimizeCost(1LL << 40);
  source.SetLevel(2);
  source.SetFieldName("Name");
  source.SetFieldNumber(3);
  source.SetSourceAlias("a");
  source.SetDataSource(&table);
  source.SetSourceObject(&param);
  source.SetIsNull(true);
  source.SetInvalidValue(true);
  source.SetPartialLength(4);
  source.SetCaseInsensitive(true);
  source.SetDescending(true);
  source.SetDataType(1);
  source.SetSubType(31);
  source.SetDataSize(5000);
  // Written near the end of the 5000 bytes, far beyond the initial 1024, so the later memcmp
  // proves that the grown part of the buffer is copied too.
  std::memcpy(source.Value() + 4990, "tail", 4);
  source.SetDataDecimals(2);
  source.SetLine(3);
  source.SetColumn(7);
  source.SetUpperExpToken(&parent);
  source.SetLeftExpToken(&left);
  source.SetRightExpToken(&right);
  source.SetParamExpToken(&param);
  // Setting slot 1 alone leaves slot 0 empty, and the copy must keep that gap: two arguments, the
  // first of them null.
  source.SetArgumentExpToken(1, &first);

  TExpToken copy;
  // Positions that differ from the source's 3 and 7 are set before Copy, so that the checks can
  // see them survive it.
  copy.SetLine(9);
  copy.SetColumn(11);
  copy.Copy(source);
  EXPECT_EQ(copy.TokenLiteral(), "a.Name");
  EXPECT_EQ(copy.OptimizeLevel(), olPartial);
  EXPECT_EQ(copy.OptimizeCount(), 17);
  EXPECT_EQ(copy.OptimizeCost(), 1LL << 40);
  EXPECT_EQ(copy.Level(), 2);
  EXPECT_EQ(copy.FieldNumber(), 3);
  EXPECT_EQ(copy.DataSource(), &table);
  EXPECT_EQ(copy.SourceObject(), &param);
  EXPECT_TRUE(copy.IsNull() && copy.InvalidValue());
  EXPECT_EQ(copy.ValueBufferSize(), 5000);
  EXPECT_EQ(std::memcmp(copy.Value() + 4990, "tail", 4), 0);
  // Covers the fields not checked one by one here, such as kind, alias, partial length, the flags
  // and the data type, since Compare weighs them.
  EXPECT_TRUE(copy.Compare(source));
  // Children and parent are the same nodes, not copies.
  EXPECT_EQ(copy.UpperExpToken(), &parent);
  EXPECT_EQ(copy.LeftExpToken(), &left);
  EXPECT_EQ(copy.RightExpToken(), &right);
  EXPECT_EQ(copy.ArgumentCount(), 2);
  EXPECT_EQ(copy.GetArgumentExpToken(0), nullptr);
  EXPECT_EQ(copy.GetArgumentExpToken(1), &first);
  // Not taken over.
  EXPECT_EQ(copy.Line(), 9);
  EXPECT_EQ(copy.Column(), 11);
  EXPECT_EQ(copy.ParamExpToken(), nullptr);

  // CopyValue takes the type, size, decimals, both flags and the bytes, but leaves the literal,
  // field name and child links of the target alone.
  TExpToken value;
  value.SetTokenLiteral("x");
  value.CopyValue(source);
  EXPECT_EQ(value.TokenLiteral(), "x");
  EXPECT_EQ(value.FieldName(), "");
  EXPECT_EQ(value.DataType(), 1);
  EXPECT_EQ(value.SubType(), 31);
  EXPECT_EQ(value.DataSize(), 5000);
  EXPECT_EQ(value.DataDecimals(), 2);
  EXPECT_TRUE(value.IsNull() && value.InvalidValue());
  EXPECT_EQ(std::memcmp(value.Value() + 4990, "tail", 4), 0);
  EXPECT_EQ(value.LeftExpToken(), nullptr);
}

// Reading outside the slots, below 0 or at the count, gives null just as an empty slot does;
// ArgumentCount is what tells the two apart.
TEST(ExpToken, ArgumentSlotsGrowWithEmptyEntries) {
  TExpToken node, argument;
  EXPECT_EQ(node.GetArgumentExpToken(0), nullptr);
  node.SetArgumentExpToken(3, &argument);
  EXPECT_EQ(node.ArgumentCount(), 4);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(node.GetArgumentExpToken(i), nullptr);
  EXPECT_EQ(node.GetArgumentExpToken(3), &argument);
  EXPECT_EQ(node.GetArgumentExpToken(4), nullptr);
  EXPECT_EQ(node.GetArgumentExpToken(-1), nullptr);
}

// Two string constants "abc" (DataSize 4) as the base of each comparison case.
void MakeConstant(TExpToken& Node) {
  Node.SetTokenType(etCONST);
  Node.SetDataType(1);
  Node.SetDataSize(4);
  // The fourth byte is the closing zero of the string, which DataSize counts.
  std::memcpy(Node.Value(), "abc", 4);
}

// Each case changes one thing in the second of two equal nodes. The first seven changes must go
// unnoticed, the others must make the nodes differ. A new field in Compare needs a row here.
TEST(ExpToken, CompareWeighsTheDocumentedFieldsOnly) {
  struct Case {
    const char* Name;
    void (*Change)(TExpToken&);
    bool Equal;
  };
  const Case cases[] = {
      {"nothing", [](TExpToken&) {}, true},
      {"literal", [](TExpToken& N) { N.SetTokenLiteral("other"); }, true},
      {"position", [](TExpToken& N) { N.SetLine(5), N.SetColumn(6); }, true},
      {"optimizer", [](TExpToken& N) { N.SetOptimizeLevel(olFull), N.SetOptimizeCost(9); }, true},
      {"field name case", [](TExpToken& N) { N.SetFieldName("NAME"); }, true},
      {"alias case", [](TExpToken& N) { N.SetSourceAlias("A"); }, true},
      {"bytes past DataSize", [](TExpToken& N) { N.Value()[5] = 'z'; }, true},
      {"kind", [](TExpToken& N) { N.SetTokenType(etFIELD); }, false},
      {"operator", [](TExpToken& N) { N.SetTokenOperator(eoEQ); }, false},
      {"field name", [](TExpToken& N) { N.SetFieldName("Names"); }, false},
      {"alias", [](TExpToken& N) { N.SetSourceAlias("b"); }, false},
      {"partial length", [](TExpToken& N) { N.SetPartialLength(2); }, false},
      {"case flag", [](TExpToken& N) { N.SetCaseInsensitive(true); }, false},
      {"descending", [](TExpToken& N) { N.SetDescending(true); }, false},
      {"data type", [](TExpToken& N) { N.SetDataType(3); }, false},
      {"subtype", [](TExpToken& N) { N.SetSubType(31); }, false},
      {"size", [](TExpToken& N) { N.SetDataSize(5); }, false},
      {"decimals", [](TExpToken& N) { N.SetDataDecimals(1); }, false},
      {"null flag", [](TExpToken& N) { N.SetIsNull(true); }, false},
      {"value byte", [](TExpToken& N) { N.Value()[1] = 'B'; }, false},
  };
  for (const Case& c : cases) {
    TExpToken a, b;
    for (TExpToken* node : {&a, &b}) {
      MakeConstant(*node);
      node->SetFieldName("Name");
      node->SetSourceAlias("a");
    }
    c.Change(b);
    // Compared in both directions, because the answer must not depend on which node is asked.
    EXPECT_EQ(a.Compare(b), c.Equal) << c.Name;
    EXPECT_EQ(b.Compare(a), c.Equal) << c.Name;
  }
}

// The null flag does not hide the value: two null constants with different bytes in the buffer
// count as different.
TEST(ExpToken, NullConstantsStillCompareTheirBytes) {
  TExpToken a, b;
  MakeConstant(a);
  MakeConstant(b);
  a.SetIsNull(true);
  b.SetIsNull(true);
  EXPECT_TRUE(a.Compare(b));
  b.Value()[0] = 'x';
  EXPECT_FALSE(a.Compare(b));
  // Other kinds ignore the value.
  a.SetTokenType(etFIELD);
  b.SetTokenType(etFIELD);
  EXPECT_TRUE(a.Compare(b));
}

// A value travels either as its own bytes or as a 12-byte slot with a length and an address.
// Strings switch at 512 characters: DataSize 513 is still passed by value, while 514 turns into
// type 3, subtype 22, and goes through the slot. At DataSize 601 the memo value announces a length
// of 600, the long string and the graphic BLOB 601.
TEST(ExpToken, CustomFunctionArgumentForms) {
  const std::string text(600, 'q');
  struct Case {
    const char* Name;
    uint8_t DataType, SubType;
    int32_t DataSize;
    uint8_t ParamType, ParamSubType;
    int32_t BlobLength;  // -1: passed by value
  };
  const Case cases[] = {
      {"long string as memo", 1, 0, 601, 3, 22, 601}, {"memo value", 3, 22, 601, 3, 22, 600},
      {"graphic BLOB", 3, 26, 601, 3, 26, 601},       {"string of 512", 1, 0, 513, 1, 0, -1},
      {"string of 513", 1, 31, 514, 3, 22, 514},      {"integer", 6, 0, 4, 6, 0, -1},
  };
  for (const Case& c : cases) {
    TExpToken node;
    node.SetDataType(c.DataType);
    node.SetSubType(c.SubType);
    node.SetDataSize(c.DataSize);
    // Copies one byte less than DataSize, so a case may have a DataSize from 1 to 601, as the text
    // holds 600 characters.
    std::memcpy(node.Value(), text.data(), static_cast<size_t>(c.DataSize) - 1);
    EXPECT_EQ(node.ParamDataType(), c.ParamType) << c.Name;
    EXPECT_EQ(node.ParamSubType(), c.ParamSubType) << c.Name;
    // Two spare bytes filled with 0xEE follow the announced size; the last must be unchanged after
    // the call.
    std::vector<uint8_t> slot(static_cast<size_t>(node.ParamDataSize()) + 2, 0xEE);
    node.CopyParamValue(slot.data());
    EXPECT_EQ(slot[slot.size() - 1], 0xEE) << c.Name << ": wrote past ParamDataSize";
    if (c.BlobLength < 0) {
      EXPECT_EQ(node.ParamDataSize(), c.DataSize) << c.Name;
      EXPECT_EQ(std::memcmp(slot.data(), node.Value(), static_cast<size_t>(c.DataSize)), 0);
      continue;
    }
    // Length, then the full 64-bit address of the node's own buffer.
    ASSERT_EQ(node.ParamDataSize(), 12) << c.Name;
    // The length is stored with its lowest byte first: 601 is 0x0259, so the slot starts with
    // 0x59, 0x02, 0, 0.
    const uint8_t expected[4] = {uint8_t(c.BlobLength), uint8_t(c.BlobLength >> 8), 0, 0};
    EXPECT_EQ(std::memcmp(slot.data(), expected, 4), 0) << c.Name;
    uint64_t address = 0;
    // Puts the address together from slot[11] down to slot[4], which gives the same result
    // whatever the byte order of the machine. The slot refers to the node's own buffer, so it is
    // good only while that buffer exists.
    for (int i = 7; i >= 0; --i) address = (address << 8) | slot[4 + static_cast<size_t>(i)];
    EXPECT_EQ(address, reinterpret_cast<uintptr_t>(node.Value())) << c.Name;
    int32_t length = 0;
    const uint8_t* data = nullptr;
    ReadParamBlobSlot(slot.data(), length, data);
    EXPECT_EQ(length, c.BlobLength) << c.Name;
    EXPECT_EQ(data, node.Value()) << c.Name;
  }
}

}  // namespace
}  // namespace zeltim
