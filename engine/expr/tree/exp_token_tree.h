// Routines over whole expression trees: deep copy, comparison, freeing, searching, and the
// guard that frees a tree under construction when building it fails.
#pragma once

#include <string_view>

#include "engine/expr/tree/exp_enums.h"
#include "engine/expr/tree/exp_token.h"

namespace zeltim {

// A deep copy; nullptr for nullptr. The copies are at line 0, column 0, with no parameter
// expression and no function definition; their parent references stay those of the source.
TExpToken* CopyExpTokens(const TExpToken* ExpToken);

// Equal node by node (TExpToken::Compare), with empty operands and argument slots in the
// same places.
bool SameExpTokens(const TExpToken* ExpToken1, const TExpToken* ExpToken2);

// Frees the tree, operands and arguments first, and clears the variable. Nothing for nullptr.
void FreeExpTokens(TExpToken*& ExpToken);

// The first field node in left-to-right order, or nullptr.
TExpToken* FirstFieldToken(TExpToken* ExpToken);

// The node of the tree whose source position is latest along its operators (where the type
// checker reports an operand error).
TExpToken* LastPositionToken(TExpToken* ExpToken);

// The aggregate a function name stands for (case ignored), eoNOTDEFINED for any other name.
TExpOperator AggregateOperator(std::string_view Name);

// Holds a tree while it is built and frees it unless Release hands it on.
class TExpTokenGuard {
 public:
  explicit TExpTokenGuard(TExpToken* ExpToken = nullptr) : FExpToken(ExpToken) {}
  ~TExpTokenGuard() { FreeExpTokens(FExpToken); }
  TExpTokenGuard(const TExpTokenGuard&) = delete;
  TExpTokenGuard& operator=(const TExpTokenGuard&) = delete;

  TExpToken* Get() const { return FExpToken; }
  TExpToken* operator->() const { return FExpToken; }
  // Frees the tree held and holds ExpToken instead.
  void Reset(TExpToken* ExpToken) {
    FreeExpTokens(FExpToken);
    FExpToken = ExpToken;
  }
  TExpToken* Release() {
    TExpToken* tree = FExpToken;
    FExpToken = nullptr;
    return tree;
  }

 private:
  TExpToken* FExpToken;
};

}  // namespace zeltim
