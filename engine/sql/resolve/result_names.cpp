// The automatic names of result columns: the AS name or a name made from the source and the
// aggregate, made unique among the columns before it with a numbered suffix.
#include <string>

#include "engine/sql/query/data_query.h"
#include "platform/win/locale_text.h"

namespace zeltim {

namespace {

// The limit for a name given with AS and for a numbered name including its suffix.
constexpr size_t MAX_RESULT_NAME_LENGTH = 60;

// The prefixes end in a space because the source name is appended directly: "Sum Of " and Price
// give "Sum Of Price". A plain column has an empty prefix and keeps its field name.
const char* AggregatePrefix(TResultCalculation CalculationType) {
  switch (CalculationType) {
    case TResultCalculation::rcSum:
      return "Sum Of ";
    case TResultCalculation::rcRunSum:
      return "Running Sum Of ";
    case TResultCalculation::rcMin:
      return "Min Of ";
    case TResultCalculation::rcMax:
      return "Max Of ";
    case TResultCalculation::rcAvg:
      return "Average Of ";
    case TResultCalculation::rcStdDev:
    case TResultCalculation::rcStdDevSum:
      return "StdDev Of ";
    case TResultCalculation::rcCount:
      return "Count Of ";
    case TResultCalculation::rcList:
      return "List Of ";
    default:
      return "";
  }
}

// Whole names for columns without a source field: SUM(a * b) becomes "Sum Of Expr" and a + b
// becomes "Expression".
const char* ExpressionName(TResultCalculation CalculationType) {
  switch (CalculationType) {
    case TResultCalculation::rcSum:
      return "Sum Of Expr";
    case TResultCalculation::rcRunSum:
      return "Running Sum Of Expr";
    case TResultCalculation::rcMin:
      return "Min Of Expr";
    case TResultCalculation::rcMax:
      return "Max Of Expr";
    case TResultCalculation::rcAvg:
      return "Average Of Expr";
    case TResultCalculation::rcStdDev:
    case TResultCalculation::rcStdDevSum:
      return "StdDev Of Expr";
    case TResultCalculation::rcCount:
      return "Count Of Expr";
    case TResultCalculation::rcList:
      return "List of Expr";
    default:
      return "Expression";
  }
}

}  // namespace

std::string TDataQuery::MakeNumberedName(const std::string& BaseName, int32_t Number) {
  const std::string suffix = "_" + std::to_string(Number);
  if (BaseName.size() + suffix.size() <= MAX_RESULT_NAME_LENGTH) return BaseName + suffix;
  // The end of the name is kept and its beginning cut. A base of 60 characters with "_1" keeps its
  // last 58, and with "_10" its last 57. The subtraction below cannot go negative, as this point
  // is reached only when base and suffix together exceed the limit.
  const size_t keep = MAX_RESULT_NAME_LENGTH - suffix.size();
  return BaseName.substr(BaseName.size() - keep) + suffix;
}

// A given name goes first, then the source field with its prefix, then the general expression
// name. Given names are made unique as well: SELECT a, b AS a names the second column a_1.
std::string TDataQuery::AutoResultName(const std::string* SourceName, const std::string& GivenName,
                                       TResultCalculation CalculationType, size_t Position) const {
  std::string base;
  if (!GivenName.empty()) {
    base = GivenName.size() > MAX_RESULT_NAME_LENGTH
               ? GivenName.substr(GivenName.size() - MAX_RESULT_NAME_LENGTH)
               : GivenName;
  } else if (SourceName != nullptr) {
    base = AggregatePrefix(CalculationType) + *SourceName;
  } else {
    base = ExpressionName(CalculationType);
  }
  // The result table's system fields are always taken.
  auto taken = [this, Position](const std::string& Name) {
    if (zplat::CompareNoCase(Name, "RecordID") == 0 ||
        zplat::CompareNoCase(Name, "RecordHash") == 0) {
      return true;
    }
    // Only columns before Position are compared, so names must be assigned from left to right;
    // later columns do not have their final names yet.
    for (size_t i = 0; i < Position && i < FResultFields.size(); ++i) {
      if (zplat::CompareNoCase(FResultFields[i]->ResultName(), Name) == 0) return true;
    }
    return false;
  };
  std::string name = base;
  // Each try starts from the base again, so three Price columns become Price, Price_1 and Price_2,
  // not Price_1_2. The loop ends because every number gives a different name and only finitely
  // many are taken.
  for (int32_t number = 1; taken(name); ++number) name = MakeNumberedName(base, number);
  return name;
}

}  // namespace zeltim
