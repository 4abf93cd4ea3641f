// Grading a filter's tree for index use: the levels of AND and OR, the choice of an index led
// by a field, the level, estimated record count and cost in bytes read of every node, and the
// number of keys a comparison selects, counted from the index's key statistics.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/core/filter_node_shapes.h"
#include "engine/cursor/core/index_slot_restore.h"
#include "engine/expr/fold/tree_predicates.h"
#include "engine/expr/tree/exp_token.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/tables/data_table.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

// Relies on eoEQ through eoLE standing together in the operator enumeration: an operator inserted
// between them would be sent to index grading as a comparison.
bool IsComparison(TExpOperator Operator) { return Operator >= eoEQ && Operator <= eoLE; }

constexpr int64_t MAX_COUNT = std::numeric_limits<int32_t>::max();

// Sums are made in 64 bits and capped here, because nodes store their counts in 32: two operands
// of 2,000,000,000 records give 2,147,483,647 instead of wrapping, and a negative count gives 0.
int32_t CappedCount(int64_t Count) {
  return static_cast<int32_t>(std::clamp<int64_t>(Count, 0, MAX_COUNT));
}

bool IsTextSearchTest(TDataCursor& Cursor, const TExpToken& Node) {
  TExpToken* words = nullptr;
  TExpToken* field = nullptr;
  return TextSearchTest(Node, words, field) && Cursor.IsTextIndexField(field->FieldNumber());
}

}  // namespace

// One indexed side is enough to narrow an AND, since the other can be tested on the records it
// leaves; that makes full with none partial, not none.
TOptimizeLevel TDataCursor::EvaluateAndOptimizeLevels(TOptimizeLevel LeftLevel,
                                                      TOptimizeLevel RightLevel) {
  if (LeftLevel == olFull && RightLevel == olFull) return olFull;
  if (LeftLevel == olNone && RightLevel == olNone) return olNone;
  return olPartial;
}

TOptimizeLevel TDataCursor::EvaluateOrOptimizeLevels(TOptimizeLevel LeftLevel,
                                                     TOptimizeLevel RightLevel) {
  // Every record must be read as soon as one side needs a full scan.
  if (LeftLevel == olNone || RightLevel == olNone) return olNone;
  if (LeftLevel == olFull && RightLevel == olFull) return olFull;
  return olPartial;
}

// Picks, among the indexes whose first key field is FieldNum, the one with the smallest key, and
// makes it the cursor's current index. Key sizes 40, 24 and 24 in slot order choose the second, as
// a tie keeps the earlier slot. On false the current index is unchanged; on true the caller has to
// put the old one back.
bool TDataCursor::ChangeToIndexForFields(uint16_t FieldNum, bool IsCaseInsensitive, bool AnyIndex) {
  if (!FIsOpen || FieldNum == 0) return false;
  const TFieldDefinition* field = GetPhysicalFieldDefinitionByNumber(FieldNum);
  const bool text = field != nullptr && field->DataType == dtString;
  int32_t best = -1;
  uint16_t bestSize = 0;
  const int32_t last = FDataTable->IndexCount();
  for (int32_t slot = PRIMARY_INDEX_POS; slot <= last; ++slot) {
    const TIndexDefinition* index = FDataTable->GetIndexDefinition(static_cast<uint8_t>(slot));
    if (index == nullptr || index->KeyFieldCount == 0 || index->KeyFields[0] != FieldNum) {
      continue;
    }
    // Case only matters for text, so for other types an index of either kind qualifies.
    if (!AnyIndex && text && index->KeyCaseInsensitive != IsCaseInsensitive) continue;
    if (best < 0 || index->KeySize < bestSize) {
      best = slot;
      bestSize = index->KeySize;
    }
  }
  if (best < 0) return false;
  SelectIndexPos(static_cast<uint8_t>(best));
  return true;
}

// Counts in whatever index is current, so an index led by the field must have been selected first.
// When its keys cannot answer the comparison, the estimate is the whole table.
int32_t TDataCursor::GetOptimizationCount(TExpOperator Operator, TExpToken* FieldToken,
                                          TExpToken* ConstantToken, uint16_t PartialLength) {
  if (!KeyCanAnswer(Operator, FieldToken, ConstantToken, PartialLength)) {
    return std::max(PhysicalRecordsUsed(), 0);
  }
  TComparisonRanges ranges;
  ComparisonRanges(Operator, ConstantToken, PartialLength, ranges);
  return CappedCount(CountComparisonRanges(ranges));
}

// Grades one comparison, prefix test, IN or BETWEEN. Every refusal returns the level already on
// the node, so the caller must have set the starting values before the call. A successful grading
// leaves another index selected on the cursor.
TOptimizeLevel TDataCursor::GradeIndexedNode(TExpToken* Node, bool CalculateCosts) {
  const TExpOperator op = Node->TokenOperator();
  const bool caseInsensitive = Node->CaseInsensitive();
  TExpToken* field = nullptr;
  std::vector<TExpToken*> constants;
  TOptimizeLevel level = olFull;
  bool textSearch = false;
  switch (Node->TokenType()) {
    case etBINARY:
      if (IsTextSearchTest(*this, *Node)) {
        textSearch = true;
        break;
      }
      field = ComparedField(Node->LeftExpToken(), caseInsensitive);
      // Only UPPER or LOWER of a field in a node that ignores case; a plain field compares
      // with case.
      if (IsFieldToken(Node->LeftExpToken()) && caseInsensitive) field = nullptr;
      if (!IsConstantToken(Node->RightExpToken())) field = nullptr;
      constants = {Node->RightExpToken()};
      break;
    case etCOMPARE:
      field = ComparedField(Node->LeftExpToken(), caseInsensitive);
      if (!IsConstantToken(Node->RightExpToken())) field = nullptr;
      constants = {Node->RightExpToken()};
      // A prefix <> is answered by inverting the prefix's range, and the deleted records then have
      // to be dropped, so the keys alone do not settle it.
      if (op == eoNE && Node->PartialLength() > 0) level = olPartial;
      break;
    case etEXTBINARY: {
      field = ComparedField(Node->GetArgumentExpToken(0), caseInsensitive);
      const bool between = op == eoBETWEEN || op == eoNOTBETWEEN;
      if (between && Node->ArgumentCount() != 3) field = nullptr;
      if (!between && Node->ArgumentCount() < 2) field = nullptr;
      // A single member that is no constant rules out the index for the whole list. Argument 0 is
      // the field, so for BETWEEN constants[0] is the lower bound and constants[1] the upper.
      for (int32_t i = 1; i < Node->ArgumentCount(); ++i) {
        TExpToken* member = Node->GetArgumentExpToken(i);
        if (!IsConstantToken(member)) field = nullptr;
        constants.push_back(member);
      }
      break;
    }
    default:
      break;
  }
  const int64_t size = PhysicalRecordSize();
  if (textSearch) {
    // The full-text index keeps no key statistics: count and cost 0.
    SelectIndexPos(TEXT_INDEX_POS);
    Node->SetOptimizeLevel(olFull);
    // With a cost of 0, a text search under an AND displaces any operand whose cost is above 0.
    if (CalculateCosts) {
      Node->SetOptimizeCount(0);
      Node->SetOptimizeCost(0);
    }
    return olFull;
  }
  if (field == nullptr) return Node->OptimizeLevel();
  // A comparison ignores case only through UPPER or LOWER; the other nodes carry the flag.
  const bool indexCaseInsensitive =
      Node->TokenType() == etBINARY ? !IsFieldToken(Node->LeftExpToken()) : caseInsensitive;
  // Must come before the key checks and the cost below, which read the first key field, key size
  // and compression of the index selected here.
  if (!ChangeToIndexForFields(field->FieldNumber(), indexCaseInsensitive, false)) {
    return Node->OptimizeLevel();
  }
  // A constant the keys cannot hold exactly is answered by the record test.
  const TExpOperator keyOperator =
      Node->TokenType() == etEXTBINARY ? (op == eoIN ? eoEQ : (op == eoNOTIN ? eoNE : op)) : op;
  const int32_t partial = Node->TokenType() == etCOMPARE ? Node->PartialLength() : 0;
  for (const TExpToken* constant : constants) {
    if (!KeyCanAnswer(keyOperator, field, constant, partial)) return Node->OptimizeLevel();
  }
  Node->SetOptimizeLevel(level);
  if (!CalculateCosts) return level;
  // Without key statistics the count stays 0, and the cost with it.
  int64_t count = 0;
  if (!FNoKeyStatistics) {
    if (op == eoBETWEEN || op == eoNOTBETWEEN) {
      // The smaller one-sided count bounds the result from above: of 1000 keys with 700 at or
      // above the lower bound and 500 at or below the upper, this gives 500, though only 200 lie
      // between.
      count = std::min<int64_t>(GetOptimizationCount(eoGE, field, constants[0], 0),
                                GetOptimizationCount(eoLE, field, constants[1], 0));
    } else if (op == eoIN || op == eoNOTIN) {
      for (TExpToken* constant : constants) {
        // Members are counted separately, so a value listed twice counts twice.
        count += GetOptimizationCount(keyOperator, field, constant, 0);
      }
    } else {
      count = GetOptimizationCount(op, field, constants[0], static_cast<uint16_t>(partial));
    }
  }
  count = CappedCount(count);
  const int64_t keyBytes = count * FKeySize;
  // For 100 keys of 20 bytes the base is 2000, making 2600 with compression and 2800 without. A
  // partial level adds reading the records: at 150 bytes each, 15000 more.
  int64_t cost = keyBytes;
  // Compressed keys are read in fewer bytes but cost more to unpack.
  if (FKeyCompressionType != KEY_COMPRESSION_NONE) {
    cost += static_cast<int64_t>(static_cast<double>(keyBytes) * 0.3);
  } else {
    cost += static_cast<int64_t>(static_cast<double>(keyBytes) * 0.4);
  }
  if (level == olPartial) cost += count * size;
  Node->SetOptimizeCount(static_cast<int32_t>(count));
  Node->SetOptimizeCost(cost);
  return level;
}

// Grades the tree from the leaves up, storing the results on the nodes. An AND may lower an
// operand after grading it, so later code must read the level from the node. Without
// CalculateCosts, counts and costs stay untouched and no operand is lowered.
TOptimizeLevel TDataCursor::GetExpressionOptimizeLevel(TExpToken* NextToken, bool CalculateCosts) {
  if (NextToken == nullptr) return olNone;
  const int64_t records = std::max(PhysicalRecordsUsed(), 0);
  const int64_t size = PhysicalRecordSize();
  const auto startValues = [&](TExpToken* Node, TOptimizeLevel Level) {
    Node->SetOptimizeLevel(Level);
    if (CalculateCosts) {
      Node->SetOptimizeCount(CappedCount(records));
      Node->SetOptimizeCost(records * size);
    }
  };
  // Evaluated once, with no record to read.
  if (!ContainsFieldToken(NextToken)) {
    startValues(NextToken, olFull);
    return olFull;
  }
  TIndexSlotRestore restore(*this);
  // Each node starts as a full scan; any branch below that breaks out early leaves it so.
  startValues(NextToken, olNone);
  TExpToken* left = NextToken->LeftExpToken();
  TExpToken* right = NextToken->RightExpToken();
  const TExpOperator op = NextToken->TokenOperator();
  switch (NextToken->TokenType()) {
    case etUNARY: {
      if (op != eoNOT && op != eoMINUS && op != eoPLUS) break;
      const TOptimizeLevel operand = GetExpressionOptimizeLevel(left, CalculateCosts);
      if (op == eoNOT) {
        // Inverting needs the candidates read.
        if (operand == olNone) break;
        NextToken->SetOptimizeLevel(olPartial);
        if (CalculateCosts) {
          NextToken->SetOptimizeCount(left->OptimizeCount());
          // An operand with 50 records and a cost of 1400 gives 6400 when records take 100 bytes.
          NextToken->SetOptimizeCost(left->OptimizeCost() + int64_t{left->OptimizeCount()} * size);
        }
      } else {
        NextToken->SetOptimizeLevel(operand);
        if (CalculateCosts) {
          NextToken->SetOptimizeCount(left->OptimizeCount());
          NextToken->SetOptimizeCost(left->OptimizeCost());
        }
      }
      break;
    }
    case etBINARY:
      if (op == eoAND || op == eoOR) {
        // Both sides are graded before they are combined, because the rules below read the levels,
        // counts and costs stored on them.
        GetExpressionOptimizeLevel(left, CalculateCosts);
        GetExpressionOptimizeLevel(right, CalculateCosts);
        if (left == nullptr || right == nullptr) break;
        if (op == eoOR) {
          const TOptimizeLevel level =
              EvaluateOrOptimizeLevels(left->OptimizeLevel(), right->OptimizeLevel());
          NextToken->SetOptimizeLevel(level);
          if (CalculateCosts && level != olNone) {
            // Records matching both sides are counted twice, so the sum is an upper estimate.
            NextToken->SetOptimizeCount(
                CappedCount(int64_t{left->OptimizeCount()} + right->OptimizeCount()));
            NextToken->SetOptimizeCost(left->OptimizeCost() + right->OptimizeCost());
          }
          break;
        }
        if (CalculateCosts) {
          // The operand read second only examines the first one's records: when reading
          // those costs less than its own index answer, it is tested on them instead.
          const auto demote = [size](TExpToken* Cheap, TExpToken* Dear) {
            // With 100-byte records, a cheap side of 10 records costing 280 reads them for 1000.
            // Against a dear side costing 5000, the dear one drops to olNone with count 10 and
            // cost 1000, and the AND costs 1280. At 80 records, reading would take 8000 and both
            // keep their index.
            const int64_t reading = int64_t{Cheap->OptimizeCount()} * size;
            if (reading < Dear->OptimizeCost()) {
              Dear->SetOptimizeLevel(olNone);
              Dear->SetOptimizeCount(Cheap->OptimizeCount());
              Dear->SetOptimizeCost(reading);
            }
          };
          // Taken before any demotion, which rewrites the dearer side's cost and could make the
          // two equal afterwards. Sides that start equal are charged once.
          const bool equal = left->OptimizeCost() == right->OptimizeCost();
          if (left->OptimizeCost() < right->OptimizeCost()) {
            demote(left, right);
          } else if (right->OptimizeCost() < left->OptimizeCost()) {
            demote(right, left);
          }
          NextToken->SetOptimizeCount(std::min(left->OptimizeCount(), right->OptimizeCount()));
          NextToken->SetOptimizeCost(equal ? left->OptimizeCost()
                                           : left->OptimizeCost() + right->OptimizeCost());
        }
        // Has to follow the demotion: two full sides of which one was demoted make a partial AND.
        NextToken->SetOptimizeLevel(
            EvaluateAndOptimizeLevels(left->OptimizeLevel(), right->OptimizeLevel()));
        break;
      }
      // Arithmetic and other binary operators over a field keep the scan values.
      if (IsComparison(op)) GradeIndexedNode(NextToken, CalculateCosts);
      break;
    case etCOMPARE:
      GradeIndexedNode(NextToken, CalculateCosts);
      break;
    case etEXTBINARY:
      if (op == eoIN || op == eoNOTIN || op == eoBETWEEN || op == eoNOTBETWEEN) {
        GradeIndexedNode(NextToken, CalculateCosts);
      }
      break;
    default:
      break;
  }
  return NextToken->OptimizeLevel();
}

}  // namespace zeltim
