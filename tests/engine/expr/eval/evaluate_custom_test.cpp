// Custom functions through a fake hook: the parameter record byte for byte, also when the
// hook evaluates a custom function itself, the result taken within the node's size, NULL with
// zeroed bytes when the function gives nothing or raises, and a definition looked up again
// after the engine's Reset.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "engine/expr/tree/param_blob_slot.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/records/field_definition.h"
#include "tests/engine/expr/eval/eval_harness.h"
#include "tests/engine/expr/tree/named_data_source.h"

namespace zeltim::test {
namespace {

enum class TReply { Text, Nothing, Raise, NegativeSize, LongNumber };

struct TCall {
  std::string Name;
  std::vector<TFieldDefinition> Params;
  std::vector<uint8_t> Record;
  int32_t BlobLength = -1;
  std::string BlobText;
};

TReply GReply = TReply::Text;
std::vector<TCall> GCalls;
// Run once by the next call before it reads its parameters.
std::function<void()> GFirst;

void FakeFunction(void*, const std::string& FunctionName, uint16_t ParamCount,
                  const TFieldDefinition* const* ParamDefinitions, const void* ParamValues, uint8_t,
                  uint8_t, TCustomFunctionSite&, int32_t& ResultSize, void*& Result) {
  if (GFirst) std::exchange(GFirst, nullptr)();
  TCall call;
  call.Name = FunctionName;
  size_t size = 0;
  for (uint16_t i = 0; i < ParamCount; ++i) {
    const TFieldDefinition& param = *ParamDefinitions[i];
    call.Params.push_back(param);
    size = param.Offset + param.DataSize + 1u;
    if (param.DataType == dtBlob) {
      const uint8_t* data = nullptr;
      ReadParamBlobSlot(static_cast<const uint8_t*>(ParamValues) + param.Offset + 1,
                        call.BlobLength, data);
      call.BlobText.assign(reinterpret_cast<const char*>(data), size_t(call.BlobLength));
    }
  }
  const auto* bytes = static_cast<const uint8_t*>(ParamValues);
  call.Record.assign(bytes, bytes + size);
  GCalls.push_back(call);
  switch (GReply) {
    case TReply::Text:
      Result = std::malloc(4);
      std::memcpy(Result, "xyz", 4);
      ResultSize = 4;
      break;
    case TReply::Nothing:
      break;
    case TReply::Raise:
      Result = std::malloc(4);  // allocated before it raised: the evaluator frees it
      throw std::runtime_error("function failed");
    case TReply::NegativeSize:
      Result = std::malloc(4);
      ResultSize = -5;
      break;
    case TReply::LongNumber:
      Result = std::malloc(8);
      std::memcpy(Result, "\x07\x00\x00\x00\xff\xff\xff\xff", 8);
      ResultSize = 8;
      break;
  }
}

// PACK of four parameters giving a String, NUM of none giving an Integer.
int GNumParams = 0;
void OfferFunctions(void*, uint16_t& Count, TFunctionDefinition** Definitions, int32_t) {
  auto* pack = new TFunctionDefinition;
  pack->SetName("Pack");
  pack->ResultType = dtString;
  pack->ParamCount = 4;
  auto* num = new TFunctionDefinition;
  num->SetName("NUM");
  num->ResultType = dtInteger;
  num->ParamCount = uint8_t(GNumParams);
  Definitions[0] = pack;
  Definitions[1] = num;
  Count = 2;
}

void RegisterFunctions(int NumParams) {
  TDataEngine& engine = *GetDataEngine();
  GNumParams = NumParams;
  engine.Reset();
  engine.SetGetCustomFunctionsCallback(nullptr, OfferFunctions);
  engine.SetCustomFunctionCallback(nullptr, FakeFunction);
  engine.Initialize("zeltim.lck");
  GCalls.clear();
  GReply = TReply::Text;
}

TExpToken* Custom(const std::string& Name, uint8_t DataType, int32_t Size,
                  std::initializer_list<TExpToken*> Arguments) {
  TExpToken* node = Fn(eoCUSTOMFUNC, DataType, Size, Arguments);
  node->SetTokenLiteral(Name);
  return node;
}

// What a call handed over, the address in each BLOB slot left out: it points into the node.
std::string Described(const TCall& Call) {
  std::string text = Call.Name + ":";
  std::vector<uint8_t> record = Call.Record;
  for (const TFieldDefinition& param : Call.Params) {
    text += " " + std::to_string(param.FieldNum) + " " + param.FieldName + " " +
            std::to_string(param.DataType) + "/" + std::to_string(param.SubType) + " size " +
            std::to_string(param.DataSize) + "." + std::to_string(param.DataDecimals) + " at " +
            std::to_string(param.Offset) + ";";
    if (param.DataType == dtBlob && record[param.Offset] != 0) {
      std::memset(&record[param.Offset + 5u], 0, PARAM_BLOB_SLOT_SIZE - 4u);
    }
  }
  text += " record";
  for (uint8_t byte : record) text += " " + std::to_string(byte);
  return text + " blob " + std::to_string(Call.BlobLength) + " " + Call.BlobText;
}

TEST(EvaluateCustom, ParameterRecordByteForByte) {
  RegisterFunctions(0);
  TFakeRecord record;
  record.Set("Name", Text("Bob", dtString));
  record.Values["Name"]->SetDataSize(11);
  record.Set("Notes", Text(std::string(600, 'n')));
  TExpToken* name = FieldOf("Name", dtString, 11);
  name->SetSourceAlias("Customers");
  TEvaluated tree(Custom("pack", dtString, 2,
                         {Str("ab  "), name, Str("   "), FieldOf("Notes", dtString, 601)}));
  EXPECT_EQ(TextOf(tree.Run(record)), "xyz");
  ASSERT_EQ(GCalls.size(), 1u);
  const TCall& call = GCalls[0];
  EXPECT_EQ(call.Name, "PACK");
  ASSERT_EQ(call.Params.size(), 4u);
  const char* names[] = {"Param_1", "Customers_Name_2", "Param_3", "_Notes_4"};
  const uint16_t offsets[] = {0, 6, 18, 23};
  const uint16_t sizes[] = {5, 11, 4, PARAM_BLOB_SLOT_SIZE};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(call.Params[i].FieldNum, i + 1);
    EXPECT_EQ(call.Params[i].FieldName, names[i]);
    EXPECT_EQ(call.Params[i].Offset, offsets[i]);
    EXPECT_EQ(call.Params[i].DataSize, sizes[i]);
  }
  // A text over 512 characters goes as a memo; the long string keeps its zero in the length.
  EXPECT_EQ(call.Params[3].DataType, dtBlob);
  EXPECT_EQ(call.Params[3].SubType, stMemo);
  EXPECT_EQ(call.BlobLength, 601);
  EXPECT_EQ(call.BlobText, std::string(600, 'n') + '\0');
  std::vector<uint8_t> expected(23, 0);
  std::memcpy(&expected[0], "\1ab", 3);  // trailing blanks trimmed
  std::memcpy(&expected[6], "\1Bob", 4);
  // Param_3 is blank: passed as NULL, presence 0 and zero bytes.
  expected.push_back(1);
  EXPECT_EQ(std::vector<uint8_t>(call.Record.begin(), call.Record.begin() + 24), expected);
  EXPECT_EQ(call.Record.size(), 36u);

  // A data source names the table instead of the alias.
  TNamedDataSource source("Clients");
  name->SetDataSource(&source);
  tree.Run(record);
  EXPECT_EQ(GCalls.back().Params[1].FieldName, "Clients_Name_2");
}

TEST(EvaluateCustom, HookEvaluatingAFunctionLeavesItsCallersParametersAlone) {
  RegisterFunctions(0);
  TFakeRecord record;
  TEvaluated outer(Custom("Pack", dtString, 2, {Str("a"), Str("b"), Str("c"), Str("d")}));
  outer.Run(record);
  const TCall alone = GCalls.back();
  TEvaluated inner(
      Custom("pack", dtString, 2, {Str("longer text"), Str("x"), Str("yy"), Str("another one")}));
  GFirst = [&] { inner.Run(record); };
  EXPECT_EQ(TextOf(outer.Run(record)), "xyz");
  ASSERT_EQ(GCalls.size(), 3u);
  EXPECT_GT(GCalls[1].Record.size(), alone.Record.size());
  const TCall& nested = GCalls[2];
  EXPECT_EQ(nested.Record, alone.Record);
  ASSERT_EQ(nested.Params.size(), alone.Params.size());
  for (size_t i = 0; i < nested.Params.size(); ++i) {
    EXPECT_EQ(nested.Params[i].FieldName, alone.Params[i].FieldName);
    EXPECT_EQ(nested.Params[i].Offset, alone.Params[i].Offset);
    EXPECT_EQ(nested.Params[i].DataSize, alone.Params[i].DataSize);
  }

  // The hook evaluating the very node it was called for, over a changed record: the call it
  // was given still holds what it was handed.
  TFakeRecord named;
  named.Set("Name", Text("Bob"));
  TEvaluated self(
      Custom("Pack", dtString, 2, {FieldOf("Name", dtString), Str("b"), Str("c"), Str("d")}));
  self.Run(named);
  const TCall bob = GCalls.back();
  GCalls.clear();
  GFirst = [&] {
    named.Set("Name", Text(std::string(40, 'l')));
    self.Run(named);
  };
  EXPECT_EQ(TextOf(self.Run(named)), "xyz");
  ASSERT_EQ(GCalls.size(), 2u);
  EXPECT_NE(Described(GCalls[0]), Described(bob));
  EXPECT_EQ(Described(GCalls[1]), Described(bob));
}

// A node called row after row hands over what a node made for the row would, however its
// arguments' values, NULLs and sizes change, and after an argument is replaced.
TEST(EvaluateCustom, KeptNodeHandsOverWhatANewNodeWould) {
  RegisterFunctions(0);
  const auto makeTree = [] {
    TExpToken* name = FieldOf("Name", dtString, 11);
    name->SetSourceAlias("Customers");
    return Custom("Pack", dtString, 2,
                  {FieldOf("Id", dtInteger), name, Str("c"), FieldOf("Notes", dtString)});
  };
  // The field in the second place gives way to a constant.
  const auto replaceName = [](TExpToken& Tree) {
    TExpToken* name = Tree.GetArgumentExpToken(1);
    FreeExpTokens(name);
    Tree.SetArgumentExpToken(1, Str("x"));
  };
  const auto nullOf = [](uint8_t DataType, int32_t Size) {
    TNode node = Typed(DataType, Size);
    node->SetIsNull(true);
    return node;
  };
  const struct {
    const char* Case;
    int64_t Id;        // -1: NULL
    const char* Name;  // nullptr: NULL
    size_t NotesLength;
  } rows[] = {
      {"all present", 7, "Bob", 3},         {"NULL integer", -1, "Bob", 3},
      {"present again", 8, "Alice", 3},     {"NULL text, long notes", 9, nullptr, 600},
      {"blank text", 9, "   ", 700},        {"empty notes", 10, "Eve", 0},
      {"NULL integer again", -1, "Eve", 3},
  };
  TEvaluated kept(makeTree());
  for (bool replaced : {false, true}) {
    for (const auto& row : rows) {
      SCOPED_TRACE(std::string(row.Case) + (replaced ? ", name replaced" : ""));
      TFakeRecord record;
      record.Set("Id", row.Id < 0 ? nullOf(dtInteger, 4) : Whole(dtInteger, row.Id));
      record.Set("Name", row.Name == nullptr ? nullOf(dtString, 11) : Text(row.Name));
      record.Set("Notes", Text(std::string(row.NotesLength, 'n')));
      TEvaluated fresh(makeTree());
      if (replaced) replaceName(fresh.Tree());
      GCalls.clear();
      EXPECT_EQ(TextOf(kept.Run(record)), "xyz");
      fresh.Run(record);
      ASSERT_EQ(GCalls.size(), 2u);
      EXPECT_EQ(Described(GCalls[0]), Described(GCalls[1]));
    }
    replaceName(kept.Tree());
  }
}

TEST(EvaluateCustom, NoResultOrRaiseGivesZeroedNull) {
  RegisterFunctions(0);
  TFakeRecord record;
  TEvaluated tree(Custom("Pack", dtString, 2, {Str("a"), Str("b"), Str("c"), Str("d")}));
  for (TReply reply : {TReply::Nothing, TReply::Raise, TReply::NegativeSize}) {
    GReply = TReply::Text;
    EXPECT_EQ(TextOf(tree.Run(record)), "xyz");
    GReply = reply;
    const TExpToken& result = tree.Run(record);
    EXPECT_TRUE(result.IsNull());
    EXPECT_TRUE(ValueZeroed(result));
  }
}

TEST(EvaluateCustom, FixedSizeResultKeepsTheNodeSize) {
  RegisterFunctions(0);
  TFakeRecord record;
  TEvaluated tree(Custom("NUM", dtInteger, 4, {}));
  GReply = TReply::LongNumber;
  const TExpToken& result = tree.Run(record);
  EXPECT_EQ(result.DataSize(), 4);
  EXPECT_EQ(WholeOf(result), 7);
}

TEST(EvaluateCustom, DefinitionLookedUpAgainAfterReset) {
  RegisterFunctions(0);
  TFakeRecord record;
  TEvaluated tree(Custom("NUM", dtInteger, 4, {}));
  GReply = TReply::LongNumber;
  EXPECT_EQ(WholeOf(tree.Run(record)), 7);
  // The engine frees its definitions; NUM now takes one parameter, which the node lacks.
  RegisterFunctions(1);
  const TExpToken& changed = tree.Run(record);
  EXPECT_TRUE(changed.IsNull());
  EXPECT_TRUE(ValueZeroed(changed));
  GetDataEngine()->Reset();
  EXPECT_TRUE(tree.Run(record).IsNull());
  EXPECT_TRUE(GCalls.empty());
  RegisterFunctions(0);
}

}  // namespace
}  // namespace zeltim::test
