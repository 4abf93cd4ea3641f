// Builds typed expression trees from arbitrary bytes, as the type checker would leave them,
// and evaluates each over a fixed record of every data type with NULLs and through a custom
// function that returns values, nothing, or raises, and every built-in function word over
// arguments of the types the type checker admits, the full-text and identity functions
// through evaluation hooks that read all they are given. Every node must leave a NULL with zeroed
// bytes and a predicate never NULL; the only exceptions allowed out are the engine's
// out-of-memory error for an over-long text, the conversion error and the arithmetic error.
// Each tree's prepared copy (constant folding) is made under both option pairs and evaluated
// too; under the SQL settings it must answer as the tree.
// Input: two bytes choosing which fields are NULL, a byte for the custom function's
// replies, then the recipe of the tree (one byte per choice; missing bytes read as 0).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expr/eval/evaluate_expression.h"
#include "engine/expr/eval/evaluate_steps.h"
#include "engine/expr/fold/constant_folding.h"
#include "engine/expr/tree/exp_data_source.h"
#include "engine/expr/tree/exp_token_tree.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/values/field_types.h"
#include "engine/storage/values/native_value_bytes.h"
#include "fuzz/support/fuzz_support.h"
#include "platform/rtl/exceptions.h"

namespace {

using namespace zeltim;
using zeltim::fuzz::ExpectEngineErrors;
using zeltim::fuzz::Require;

// Of and Boolean check both limits before they choose a form, and beyond either they return a
// leaf. The node limit is soft: nodes already begun still get their remaining arguments, so a tree
// can end with somewhat more than 400 nodes.
constexpr int MAX_DEPTH = 8;
constexpr int MAX_NODES = 400;

struct TFieldSpec {
  const char* Name;
  uint8_t DataType;
  uint8_t SubType;
  int32_t Size;
};

// The position in this table is the field number used in TRecord::Values, in Leaf and in the
// literal indexes 8, 9 and 10 in Function, so an insertion shifts them all. FieldOfType takes the
// first match, so "S" must stay ahead of "F" and "M" ahead of "BL".
const TFieldSpec kFields[] = {
    {"S", dtString, 0, 11},    {"F", dtString, stFixedChar, 5},
    {"I", dtInteger, 0, 4},    {"SI", dtSmallInt, 0, 2},
    {"W", dtWord, 0, 2},       {"L", dtLargeInt, 0, 8},
    {"D", dtFloat, 0, 8},      {"C", dtBCD, 0, 34},
    {"DA", dtDate, 0, 4},      {"T", dtTime, 0, 4},
    {"TS", dtTimestamp, 0, 8}, {"B", dtBoolean, 0, 2},
    {"BY", dtBytes, 0, 8},     {"VB", dtVarBytes, 0, 10},
    {"M", dtBlob, stMemo, 40}, {"BL", dtBlob, 0, 16},
};
// Sixteen fields match the 16 bits of the NULL mask in the entry point; a seventeenth would never
// be made NULL.
constexpr int FIELD_COUNT = sizeof(kFields) / sizeof(kFields[0]);

// The record: one value per field, NULL or not by the input's first two bytes.
struct TRecord {
  // Owned here and indexed by field number. Pass the record by reference only, since a copied
  // TRecord would delete the same tokens twice.
  std::vector<TExpToken*> Values;
  TRecord() {
    for (const TFieldSpec& spec : kFields) {
      auto* value = new TExpToken;
      value->SetDataType(spec.DataType);
      value->SetSubType(spec.SubType);
      value->SetDataSize(spec.Size);
      Values.push_back(value);
    }
    // Text sizes count the terminator: these six characters take 7 of the 11 bytes, while the four
    // of the next field fill its 5 exactly. Both texts end in spaces, which trimming and
    // comparison have to deal with.
    std::strcpy(reinterpret_cast<char*>(Values[0]->Value()), "ab c  ");
    std::strcpy(reinterpret_cast<char*>(Values[1]->Value()), "x y ");
    // The numbers sit at the edges of their types: 65536 is one more than a Word can hold, 65535
    // is the largest Word, and adding anything positive to INT64_MAX leaves the 64-bit range.
    PutNativeValue<int32_t>(Values[2]->Value(), 65536);
    PutNativeValue<int16_t>(Values[3]->Value(), -7);
    PutNativeValue<uint16_t>(Values[4]->Value(), 65535);
    PutNativeValue<int64_t>(Values[5]->Value(), INT64_MAX);
    PutNativeValue<double>(Values[6]->Value(), 2.5);
    PutNativeValue<int32_t>(Values[8]->Value(), 738000);
    PutNativeValue<int32_t>(Values[9]->Value(), 3600000);
    PutNativeValue<double>(Values[10]->Value(), 63800000000000.0);
    PutNativeValue<uint16_t>(Values[11]->Value(), 1);
    std::memcpy(Values[12]->Value(), "\1\2\3\4\5\6\7\x08", 8);
    std::memcpy(Values[13]->Value(), "\3\0abc", 5);
    // Fills 39 of the memo's 40 bytes and leaves the last untouched, whereas the plain BLOB below
    // is filled to its full 16.
    std::memset(Values[14]->Value(), 'm', 39);
    std::memset(Values[15]->Value(), 0xEE, 16);
  }
  ~TRecord() {
    for (TExpToken* value : Values) delete value;
  }
};

// The evaluator calls this for field nodes, with the TRecord that was passed to EvaluateExpression
// as ClientData. The lookup uses at(), so a wrong field number throws instead of reading past the
// values.
bool LoadField(void* ClientData, const void*, TExpToken* FieldToken) {
  auto& record = *static_cast<TRecord*>(ClientData);
  FieldToken->CopyValue(*record.Values.at(FieldToken->FieldNumber()));
  return true;
}

// Holds four replies of two bits each, the lowest first, used in turn and then from the start
// again. With 0xE4 the calls get replies 0, 1, 2, 3, 0 and so on. The index runs on from one
// evaluation to the next, so the same tree can get other replies the second time.
uint8_t GReplies = 0;
int GReplyIndex = 0;

void FuzzFunction(void*, const std::string&, uint16_t, const TFieldDefinition* const*, const void*,
                  uint8_t, uint8_t, TCustomFunctionSite&, int32_t& ResultSize, void*& Result) {
  switch ((GReplies >> (2 * (GReplyIndex++ % 4))) & 3) {
    case 0:
      Result = std::malloc(6);
      std::memcpy(Result, "value!", 6);  // no terminator within its size
      ResultSize = 6;
      break;
    case 1:
      // Nothing is assigned, so Result and ResultSize stay as the caller set them.
      break;
    case 2:
      throw std::runtime_error("custom function failed");
    default:
      // One byte is allocated but the size is -1; taken as an unsigned length it would reach far
      // beyond the allocation.
      Result = std::malloc(1);
      ResultSize = -1;
      break;
  }
}

// Reads every byte it is given, so a length past the text is caught.
uint32_t Touch(std::string_view Text) {
  uint32_t sum = 0;
  for (char c : Text) sum = sum * 31 + uint8_t(c);
  // The callers build their answers from this sum, which keeps the compiler from dropping the
  // reads.
  return sum;
}

// Stands for the cursor behind a column or a query's source table.
class TFuzzDataSource final : public TExpDataSource {
 public:
  std::string DataSourceTableName() const override { return "FuzzTable"; }
  bool DataSourceTextSearch(uint16_t, const std::string&, std::string_view Words,
                            std::string_view Value) override {
    // The answer depends on the two texts alone, so a tree and its prepared copy get the same one,
    // and full-text calls need no entry in IsUnrepeatableCall.
    return ((Touch(Words) ^ Touch(Value)) & 1) != 0;
  }
  int32_t DataSourceTextOccurs(uint16_t, const std::string&, std::string_view Words,
                               std::string_view Value) override {
    return int32_t((Touch(Words) + Touch(Value)) % 5);
  }
  // A constant at the top of the 32-bit range; being fixed, it also keeps identity calls
  // comparable between a tree and its copy.
  int32_t DataSourceLastAutoIncID() override { return 2147483647; }
};

// Nodes are given only its address, so it has static lifetime and outlives every tree.
TFuzzDataSource GDataSource;

// The parameter count of 2 must agree with the two arguments that TBuilder::Of gives its "fz"
// node.
void OfferFunctions(void*, uint16_t& Count, TFunctionDefinition** Definitions, int32_t) {
  auto* function = new TFunctionDefinition;
  function->SetName("FZ");
  function->ResultType = dtString;
  function->ParamCount = 2;
  Definitions[0] = function;
  Count = 1;
}

// Turns the recipe into a tree through mutual recursion: Boolean makes predicates, Of makes a
// value of a given field's type, and Function makes built-in calls. All draw from one forward-only
// byte position, so adding or moving a Next() call changes the tree that an existing input gives.
class TBuilder {
 public:
  TBuilder(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

  // An exhausted recipe does not stop the growth, as 0 chooses a composite form. With no recipe at
  // all, the root is S = S, each side wrapped in seven CASTs at depths 1 to 7, until the depth
  // limit gives the field at depth 8.
  uint8_t Next() { return FPos < FSize ? FData[FPos++] : 0; }

  // Counts the node towards MAX_NODES and returns it unowned; the caller must put it under a
  // parent or, for the root, into a guard.
  TExpToken* NewNode(TExpTokenType Kind, TExpOperator Operator, uint8_t DataType, int32_t Size) {
    ++FNodes;
    auto* node = new TExpToken;
    node->SetTokenType(Kind);
    node->SetTokenOperator(Operator);
    node->SetDataType(DataType);
    node->SetDataSize(Size);
    return node;
  }

  // A field or a constant of the field's type and value.
  TExpToken* Leaf(int Field, const TRecord& Record) {
    const TFieldSpec& spec = kFields[Field];
    const bool constant = Next() & 1;
    TExpToken* node = NewNode(constant ? etCONST : etFIELD, eoNOTDEFINED, spec.DataType, spec.Size);
    node->SetSubType(spec.SubType);
    node->SetFieldName(spec.Name);
    node->SetFieldNumber(uint16_t(Field));
    // A constant takes its value now, so the record's NULLs must be set before the tree is built.
    // A field node gets its value from LoadField during evaluation.
    if (constant) node->CopyValue(*Record.Values[size_t(Field)]);
    return node;
  }

  // Field 0, a text, is the answer for a type without a field; each type asked for in this builder
  // has one.
  int FieldOfType(uint8_t DataType) {
    for (int i = 0; i < FIELD_COUNT; ++i) {
      if (kFields[i].DataType == DataType) return i;
    }
    return 0;
  }

  // A node of the field's type (size may differ for texts, as IF and CASE widen them).
  TExpToken* Of(int Field, int Depth, const TRecord& Record) {
    const TFieldSpec& spec = kFields[Field];
    if (Depth >= MAX_DEPTH || FNodes >= MAX_NODES) return Leaf(Field, Record);
    const uint8_t choice = Next() % 10;
    // A byte is at most 255, so text sizes run from 1, room for the terminator alone, to 256,
    // whatever the size of the field. Other types keep their fixed size.
    const int32_t size = spec.DataType == dtString ? 1 + Next() % 700 : spec.Size;
    // Arguments made here all have the node's own type; forms that need another type ask for fewer
    // and set the rest themselves.
    auto form = [&](TExpOperator Operator, int Count) {
      TExpToken* node = NewNode(etFUNC, Operator, spec.DataType, size);
      node->SetSubType(spec.SubType);
      for (int i = 0; i < Count; ++i) node->SetArgumentExpToken(i, Of(Field, Depth + 1, Record));
      return node;
    };
    switch (choice) {
      case 0: {
        TExpToken* node = form(eoCAST, 0);
        node->SetArgumentExpToken(0, Of(Next() % FIELD_COUNT, Depth + 1, Record));
        return node;
      }
      case 1: {
        // The two values are built in slots 0 and 1 and then moved up to free slot 0 for the
        // condition: [a, b] becomes [a, b, b], [a, a, b] and last [condition, a, b]. Moving slot 0
        // first would overwrite b.
        TExpToken* node = form(eoIF, 2);
        node->SetArgumentExpToken(2, node->GetArgumentExpToken(1));
        node->SetArgumentExpToken(1, node->GetArgumentExpToken(0));
        node->SetArgumentExpToken(0, Boolean(Depth + 1, Record));
        return node;
      }
      case 2:
        return form(eoCOALESCE, 1 + Next() % 3);
      case 3: {
        TExpToken* node = form(eoNULLIF, 2);
        // NULLIF carries a third argument besides its two values, an etNULL node, which CheckNulls
        // visits like any other.
        node->SetArgumentExpToken(2, NewNode(etNULL, eoNOTDEFINED, dtBoolean, 2));
        return node;
      }
      case 4: {
        TExpToken* node = NewNode(etFUNC, eoCASE, spec.DataType, size);
        node->SetSubType(spec.SubType);
        // CASE has two list nodes as arguments, and the results list is one longer: with a count
        // of 2, conditions 0 and 1 pair with results 0 and 1, and result 2 is the ELSE value.
        TExpToken* conditions = NewNode(etFUNC, eoCASEOPTION, 0, 1);
        TExpToken* results = NewNode(etFUNC, eoCASERESULT, 0, 1);
        const int count = 1 + Next() % 3;
        for (int i = 0; i < count; ++i) {
          conditions->SetArgumentExpToken(i, Boolean(Depth + 1, Record));
          results->SetArgumentExpToken(i, Of(Field, Depth + 1, Record));
        }
        results->SetArgumentExpToken(count, Of(Field, Depth + 1, Record));
        node->SetArgumentExpToken(0, conditions);
        node->SetArgumentExpToken(1, results);
        return node;
      }
      case 5: {
        // Depth is passed on unchanged because no node was added here; Boolean adds one for its
        // own operands, so the recursion still ends.
        if (spec.DataType == dtBoolean) return Boolean(Depth, Record);
        if (spec.DataType == dtString) {
          if (Next() & 1) {
            // The declared size is 2, less than the six bytes that FuzzFunction may return, so the
            // reply has to be fitted to the node.
            TExpToken* node = NewNode(etFUNC, eoCUSTOMFUNC, dtString, 2);
            node->SetTokenLiteral("fz");
            node->SetArgumentExpToken(0, Of(Next() % FIELD_COUNT, Depth + 1, Record));
            node->SetArgumentExpToken(1, Of(Next() % FIELD_COUNT, Depth + 1, Record));
            return node;
          }
          return Binary(eoADD, Field, spec, Depth, Record);
        }
        // Neither BLOBs nor byte strings have arithmetic. The types that go on from here are the
        // numbers, the dates and the times.
        if (spec.DataType == dtBlob || IsBytes(spec.DataType)) return Leaf(Field, Record);
        static const TExpOperator kArithmetic[] = {eoADD, eoSUB, eoMUL, eoDIV, eoMOD};
        return Binary(kArithmetic[Next() % 5], Field, spec, Depth, Record);
      }
      case 6:
        // The depth is raised here, so Function passes it to its arguments as it stands. A nullptr
        // comes back before any argument is built, so nothing is left without an owner.
        if (TExpToken* node = Function(Field, size, Depth + 1, Record)) return node;
        return Leaf(Field, Record);
      default:
        return Leaf(Field, Record);
    }
  }

  TExpToken* Boolean(int Depth, const TRecord& Record) {
    if (Depth >= MAX_DEPTH || FNodes >= MAX_NODES) return Leaf(FieldOfType(dtBoolean), Record);
    const uint8_t choice = Next() % 8;
    switch (choice) {
      case 0:
      case 1: {
        static const TExpOperator kCompare[] = {eoEQ, eoNE, eoLT, eoGT, eoLE, eoGE};
        const int field = Next() % FIELD_COUNT;
        // Only a text comparison can become an etCOMPARE node, the kind that carries a partial
        // length and case-insensitivity. At the root it is also the one kind for which folding may
        // return no copy.
        const bool partial = kFields[field].DataType == dtString && (Next() & 1);
        TExpToken* node =
            NewNode(partial ? etCOMPARE : etBINARY, kCompare[Next() % 6], dtBoolean, 2);
        if (partial) {
          node->SetPartialLength(Next() % 5);
          node->SetCaseInsensitive(Next() & 1);
        }
        // Both sides are built from the same field, so their types agree as the type checker would
        // demand, though text sizes may differ.
        node->SetLeftExpToken(Of(field, Depth + 1, Record));
        node->SetRightExpToken(Of(field, Depth + 1, Record));
        return node;
      }
      case 2: {
        TExpToken* node = NewNode(etBINARY, Next() & 1 ? eoAND : eoOR, dtBoolean, 2);
        node->SetLeftExpToken(Boolean(Depth + 1, Record));
        node->SetRightExpToken(Boolean(Depth + 1, Record));
        return node;
      }
      case 3: {
        TExpToken* node = NewNode(etUNARY, eoNOT, dtBoolean, 2);
        node->SetLeftExpToken(Boolean(Depth + 1, Record));
        return node;
      }
      case 4: {
        TExpToken* node = NewNode(etEXTBINARY, Next() & 1 ? eoLIKE : eoNOTLIKE, dtBoolean, 2);
        node->SetCaseInsensitive(Next() & 1);
        // The tested value is a text or the memo, the first BLOB in the table; the second argument
        // is always a text.
        const int text = Next() & 1 ? FieldOfType(dtString) : FieldOfType(dtBlob);
        node->SetArgumentExpToken(0, Of(text, Depth + 1, Record));
        node->SetArgumentExpToken(1, Of(FieldOfType(dtString), Depth + 1, Record));
        if (Next() & 1) node->SetArgumentExpToken(2, Leaf(FieldOfType(dtString), Record));
        return node;
      }
      case 5:
      case 6: {
        const bool in = choice == 5;
        const TExpOperator op =
            in ? (Next() & 1 ? eoIN : eoNOTIN) : (Next() & 1 ? eoBETWEEN : eoNOTBETWEEN);
        TExpToken* node = NewNode(etEXTBINARY, op, dtBoolean, 2);
        const int field = Next() % FIELD_COUNT;
        // IN gets 2 to 5 arguments, the tested value and one to four to match; BETWEEN takes
        // exactly three, the value and its two bounds.
        const int count = in ? 2 + Next() % 4 : 3;
        for (int i = 0; i < count; ++i) node->SetArgumentExpToken(i, Of(field, Depth + 1, Record));
        return node;
      }
      case 7:
        if (Next() & 1) {
          TExpToken* node = NewNode(etFUNC, eoTEXTSEARCH, dtBoolean, 2);
          node->SetArgumentExpToken(0, Text(Depth + 1, Record));
          node->SetArgumentExpToken(1, Column());
          return node;
        }
        return Leaf(FieldOfType(dtBoolean), Record);
      default:
        return Leaf(FieldOfType(dtBoolean), Record);
    }
  }

  // A node of the field's type from one of the built-in functions that give it, over
  // arguments of the types the type checker admits for it; nullptr when none gives the type.
  TExpToken* Function(int Field, int32_t Size, int Depth, const TRecord& Record) {
    const TFieldSpec& spec = kFields[Field];
    // A braced list is evaluated from left to right, so the arguments read their recipe bytes in
    // the order written. An omitted optional argument is stored as nullptr in its slot, which is
    // why the tree walks below accept a null node.
    auto call = [&](TExpOperator Operator, std::initializer_list<TExpToken*> Arguments) {
      TExpToken* node = NewNode(etFUNC, Operator, spec.DataType, Size);
      node->SetSubType(spec.SubType);
      int32_t index = 0;
      for (TExpToken* argument : Arguments) node->SetArgumentExpToken(index++, argument);
      return node;
    };
    auto integer = [&] { return Of(IntegerField(), Depth, Record); };
    auto numeric = [&] { return Of(NumericField(), Depth, Record); };
    auto text = [&] { return Text(Depth, Record); };
    // ABS, ROUND and TRUNCATE give their argument's type.
    auto sameNumber = [&]() -> TExpToken* {
      // The last of the three choices gives nullptr, and the caller then falls back to a leaf.
      switch (Next() % 3) {
        case 0:
          return call(eoABS, {Of(Field, Depth, Record)});
        case 1:
          return call(Next() & 1 ? eoROUND : eoTRUNCATE,
                      {Of(Field, Depth, Record), Next() & 1 ? integer() : nullptr});
        default:
          return nullptr;
      }
    };
    switch (spec.DataType) {
      case dtString:
        switch (Next() % 13) {
          case 0:
            return call(eoUPPER, {text()});
          case 1:
            return call(eoLOWER, {text()});
          case 2:
            return call(eoSUBSTRING, {text(), integer(), Next() & 1 ? integer() : nullptr});
          case 3:
            return call(eoREPLACE, {text(), text(), text()});
          case 4:
          case 5:
          case 6: {
            static const TExpOperator kTrims[] = {eoTRIMLEADING, eoTRIMTRAILING, eoTRIMBOTH};
            static const char* const kCharacters[] = {" ", "a", "", "x"};
            return call(kTrims[Next() % 3], {Constant(kCharacters[Next() % 4]), text()});
          }
          case 7:
            return call(eoLEFT, {text(), integer()});
          case 8:
            return call(eoRIGHT, {text(), integer()});
          case 9:
            return call(eoREPEAT, {text(), integer()});
          case 10:
            return call(eoCONCAT, {text(), text()});
          case 11:
            return call(eoCURGUID, {});
          default:
            return nullptr;
        }
      case dtBlob:
        // The plain BLOB field has no built-in function; only the memo can be changed in case.
        if (spec.SubType != stMemo) return nullptr;
        return call(Next() & 1 ? eoUPPER : eoLOWER, {Of(Field, Depth, Record)});
      case dtInteger:
        switch (Next() % 11) {
          case 0:
            return call(Next() & 1 ? eoPOS : eoOCCURS, {text(), text()});
          case 1:
            return call(eoLENGTH, {text()});
          case 2: {
            // These are positions in kFields, of the date, the time and the timestamp, and must
            // follow any change to that table.
            static const int kDateTimes[] = {8, 9, 10};
            // Relies on ten consecutive operators starting at eoEXTRACTYEAR, as the MSECS case
            // below relies on six from eoMSECSYEARS. An operator inserted among them would be
            // called with arguments not meant for it.
            return call(TExpOperator(eoEXTRACTYEAR + Next() % 10),
                        {Of(kDateTimes[Next() % 3], Depth, Record)});
          }
          case 3:
            return call(TExpOperator(eoMSECSYEARS + Next() % 6), {numeric()});
          case 4:
            return call(eoSIGN, {numeric()});
          case 5:
            return call(eoTEXTOCCURS, {text(), Column()});
          case 6: {
            TExpToken* node =
                call(Next() & 1 ? eoLASTAUTOINC : eoIDENTCURRENT, {Constant("Gelen")});
            // The node has a data source in about half the cases, so the call is evaluated both
            // with a cursor behind it and without.
            if (Next() & 1) node->SetDataSource(&GDataSource);
            return node;
          }
          case 7: {
            const int field = FieldOfType(dtInteger);
            return call(eoMOD, {Of(field, Depth, Record), Of(field, Depth, Record)});
          }
          default:
            return sameNumber();
        }
      case dtSmallInt:
      case dtWord:
      case dtBCD:
        return sameNumber();
      case dtLargeInt:
        if (Next() & 1) return call(Next() & 1 ? eoCEILING : eoFLOOR, {numeric()});
        return sameNumber();
      case dtFloat:
        switch (Next() % 6) {
          case 0:
          case 1: {
            // Arguments are not kept within a function's domain: SQRT or LOG can get the -7 of
            // field SI, and ACOS the 65536 of field I.
            static const TExpOperator kMaths[] = {eoACOS,    eoASIN, eoATAN, eoCOS,   eoCOT,
                                                  eoDEGREES, eoEXP,  eoLOG,  eoLOG10, eoRADIANS,
                                                  eoSIN,     eoSQRT, eoTAN};
            return call(kMaths[Next() % 13], {numeric()});
          }
          case 2:
            return call(Next() & 1 ? eoATAN2 : eoPOWER, {numeric(), numeric()});
          case 3:
            return Next() & 1 ? call(eoPI, {}) : call(eoRAND, {Next() & 1 ? integer() : nullptr});
          default:
            return sameNumber();
        }
      case dtDate:
        return call(eoCURDATE, {});
      case dtTime:
        return call(eoCURTIME, {});
      case dtTimestamp:
        return call(eoCURTIMESTAMP, {});
      default:
        return nullptr;
    }
  }

 private:
  // A text argument: a String (mostly) or a memo.
  TExpToken* Text(int Depth, const TRecord& Record) {
    // Past the end of the recipe Next gives 0, so the choice is then always the memo.
    return Of(Next() % 4 == 0 ? MemoField() : FieldOfType(dtString), Depth, Record);
  }
  static int MemoField() {
    for (int i = 0; i < FIELD_COUNT; ++i) {
      // The subtype has to be tested too, since the plain BLOB field has the same data type.
      if (kFields[i].DataType == dtBlob && kFields[i].SubType == stMemo) return i;
    }
    return 0;
  }
  int IntegerField() {
    static const uint8_t kTypes[] = {dtInteger, dtSmallInt, dtWord, dtLargeInt};
    return FieldOfType(kTypes[Next() % 4]);
  }
  int NumericField() {
    static const uint8_t kTypes[] = {dtInteger, dtSmallInt, dtWord, dtLargeInt, dtFloat, dtBCD};
    return FieldOfType(kTypes[Next() % 6]);
  }
  // The column of a full-text function: a String or memo field node, with the data source
  // of a cursor or without one.
  TExpToken* Column() {
    // Built without Leaf because the column must be a field node; Leaf might make it a constant.
    const int field = Next() & 1 ? MemoField() : FieldOfType(dtString);
    const TFieldSpec& spec = kFields[field];
    TExpToken* node = NewNode(etFIELD, eoNOTDEFINED, spec.DataType, spec.Size);
    node->SetSubType(spec.SubType);
    node->SetFieldName(spec.Name);
    node->SetFieldNumber(uint16_t(field));
    if (Next() & 1) node->SetDataSource(&GDataSource);
    return node;
  }
  TExpToken* Constant(const char* Text) {
    const int32_t size = int32_t(std::strlen(Text)) + 1;
    TExpToken* node = NewNode(etCONST, eoNOTDEFINED, dtString, size);
    std::memcpy(node->Value(), Text, size_t(size));
    // The size counts the terminator, so a size of 1 means a text without characters, which is
    // made NULL. "a" has size 2 and is not NULL.
    node->SetIsNull(size == 1);
    return node;
  }

  static bool IsBytes(uint8_t DataType) { return DataType == dtBytes || DataType == dtVarBytes; }

  TExpToken* Binary(TExpOperator Operator, int Field, const TFieldSpec& Spec, int Depth,
                    const TRecord& Record) {
    // The size stays that of the field even when texts are added: S + S is twelve characters in a
    // node of 11 bytes, so the result meets its limit.
    TExpToken* node = NewNode(etBINARY, Operator, Spec.DataType, Spec.Size);
    node->SetDataDecimals(Spec.DataType == dtBCD ? 4 : 0);
    node->SetLeftExpToken(Of(Field, Depth + 1, Record));
    node->SetRightExpToken(Of(Field, Depth + 1, Record));
    return node;
  }

  // Borrowed from the fuzzer's input, which must outlive the builder.
  const uint8_t* FData;
  size_t FSize;
  size_t FPos = 0;
  int FNodes = 0;
};

// Every NULL node has zeroed value bytes; a predicate is never NULL.
void CheckNulls(const TExpToken* Node) {
  // Call this only after an evaluation that did not raise, as an interrupted one may leave nodes
  // half done.
  if (Node == nullptr) return;
  // Constants and fields are left out because their bytes are copied from the record, not computed
  // by the evaluator.
  if (Node->TokenType() != etCONST && Node->TokenType() != etFIELD && Node->IsNull()) {
    for (int32_t i = 0; i < Node->DataSize(); ++i) {
      Require(Node->Value()[i] == 0, "a NULL result keeps value bytes");
    }
  }
  // Covers LIKE, IN, BETWEEN and their negations, the forms built as etEXTBINARY.
  if (Node->TokenType() == etEXTBINARY) Require(!Node->IsNull(), "a predicate is NULL");
  CheckNulls(Node->LeftExpToken());
  CheckNulls(Node->RightExpToken());
  for (const TExpToken* argument : Node->ArgumentExpTokens()) CheckNulls(argument);
}

// Folding: the tree's prepared copy, under the SQL settings (NoPartialMatch set,
// CaseInsensitive clear) and under a cursor's partial and case-free matching, evaluated like
// the tree. Under the SQL settings the copy must answer as the tree, or both raise, unless a
// call whose answer changes (a custom function, RAND, the clock) or a field-free sub-tree that
// raised while folding (folding evaluates what a short cut may skip) stands between them.
struct TOutcome {
  // Holds has a meaning only while this is false.
  bool Raised = false;
  bool Holds = false;
};

TOutcome Outcome(TExpToken& Tree, TRecord& Record) {
  TOutcome outcome;
  try {
    EvaluateExpression(Tree, nullptr, &Record, LoadField, 0);
    // Read inside the try block, so it is reached only when the evaluation completed. Errors of
    // other kinds, such as out of memory, pass through to the ExpectEngineErrors around the
    // caller.
    outcome.Holds = ConditionHolds(Tree);
  } catch (const zplat::EConvertError&) {
    outcome.Raised = true;
  } catch (const zplat::EArithmeticError&) {
    outcome.Raised = true;
  }
  return outcome;
}

// Calls whose answer changes between evaluations: a custom function's replies, RAND, the
// clock and a new GUID.
bool IsUnrepeatableCall(TExpOperator Operator) {
  switch (Operator) {
    case eoCUSTOMFUNC:
    case eoRAND:
    case eoCURDATE:
    case eoCURTIME:
    case eoCURTIMESTAMP:
    case eoCURGUID:
      return true;
    default:
      return false;
  }
}

// Looks at the whole tree, including branches that evaluation may skip, so it can rule out a
// comparison that would have held but never allows one between unrepeatable answers.
bool HoldsUnrepeatableCall(const TExpToken* Node) {
  if (Node == nullptr) return false;
  if (IsUnrepeatableCall(Node->TokenOperator())) return true;
  if (HoldsUnrepeatableCall(Node->LeftExpToken()) || HoldsUnrepeatableCall(Node->RightExpToken())) {
    return true;
  }
  for (const TExpToken* argument : Node->ArgumentExpTokens()) {
    if (HoldsUnrepeatableCall(argument)) return true;
  }
  return false;
}

void PrepareAndEvaluate(TExpToken& Tree, TRecord& Record) {
  const bool comparable = !HoldsUnrepeatableCall(&Tree);
  // The two options are always opposite: true and false for the SQL settings, then false and true
  // for a cursor's.
  for (const bool sqlSettings : {true, false}) {
    ExpectEngineErrors("constant folding", {ZELTIM_OSENOMEM}, [&] {
      TExpTokenGuard copy;
      try {
        // Folding evaluates constant parts and so can raise by itself. The return leaves only the
        // lambda: this pair of settings is given up, and the loop goes on to the next.
        copy.Reset(CopyFoldedExpTokens(&Tree, &Record, LoadField, sqlSettings, !sqlSettings, 0));
      } catch (const zplat::EConvertError&) {
        return;
      } catch (const zplat::EArithmeticError&) {
        return;
      }
      if (copy.Get() == nullptr) {
        Require(Tree.TokenType() == etCOMPARE, "no prepared copy of a tree");
        return;
      }
      // The second round evaluates nodes that still hold the results of the first, so a value or
      // NULL flag left over from an earlier record would show.
      for (int row = 0; row < 2; ++row) {
        const TOutcome prepared = Outcome(*copy.Get(), Record);
        if (!prepared.Raised) CheckNulls(copy.Get());
        // Without a comparison the copy is still evaluated and its NULLs checked in both rounds.
        if (!sqlSettings || !comparable) continue;
        const TOutcome source = Outcome(Tree, Record);
        Require(source.Raised == prepared.Raised, "the prepared copy raises otherwise");
        // Here both raised or neither did; when both raised there is no answer to compare.
        Require(source.Raised || source.Holds == prepared.Holds,
                "the prepared copy answers otherwise");
      }
    });
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  // Runs on the first call only, ahead of PrepareEngine and even if that input is too short to
  // use.
  static const bool registered = [] {
    GetDataEngine()->SetGetCustomFunctionsCallback(nullptr, OfferFunctions);
    GetDataEngine()->SetCustomFunctionCallback(nullptr, FuzzFunction);
    return true;
  }();
  (void)registered;
  zeltim::fuzz::PrepareEngine();
  if (Size < 3) return 0;
  TRecord record;
  const uint16_t nulls = uint16_t(Data[0] | (Data[1] << 8));
  for (int i = 0; i < FIELD_COUNT; ++i) {
    if (nulls & (1u << i)) {
      TExpToken& value = *record.Values[size_t(i)];
      value.SetIsNull(true);
      // Zeroed here so that the record itself obeys the rule that a NULL has no value bytes left,
      // since those bytes are copied into nodes.
      std::memset(value.Value(), 0, size_t(value.DataSize()));
    }
  }
  GReplies = Data[2];
  // Starting from 0 makes the custom function's replies depend on this input alone, so a finding
  // can be reproduced by itself.
  GReplyIndex = 0;
  TBuilder builder(Data + 3, Size - 3);
  TExpTokenGuard tree(builder.Boolean(0, record));
  ExpectEngineErrors("expression evaluator", {ZELTIM_OSENOMEM}, [&] {
    // Two rounds over the same tree, to show state left in the nodes. An allowed error ends both,
    // but the folding below still runs.
    for (int row = 0; row < 2; ++row) {
      try {
        EvaluateExpression(*tree.Get(), nullptr, &record, LoadField, 0);
      } catch (const zplat::EConvertError&) {
        return;
      } catch (const zplat::EArithmeticError&) {
        return;
      }
      CheckNulls(tree.Get());
    }
  });
  PrepareAndEvaluate(*tree.Get(), record);
  return 0;
}
