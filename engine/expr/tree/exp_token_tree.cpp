#include "engine/expr/tree/exp_token_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/win/locale_text.h"

namespace zeltim {

TExpToken* CopyExpTokens(const TExpToken* ExpToken) {
  if (ExpToken == nullptr) return nullptr;
  TExpTokenGuard copy(new TExpToken);
  copy->Copy(*ExpToken);
  // Copy shares the source's children; drop them before the copy's own are made, so a
  // failure half-way frees only what belongs to the copy.
  copy->SetLeftExpToken(nullptr);
  copy->SetRightExpToken(nullptr);
  std::vector<TExpToken*>& arguments = copy->ArgumentExpTokens();
  std::fill(arguments.begin(), arguments.end(), nullptr);

  copy->SetLeftExpToken(CopyExpTokens(ExpToken->LeftExpToken()));
  copy->SetRightExpToken(CopyExpTokens(ExpToken->RightExpToken()));
  for (int32_t i = 0; i < ExpToken->ArgumentCount(); ++i) {
    copy->SetArgumentExpToken(i, CopyExpTokens(ExpToken->GetArgumentExpToken(i)));
  }
  return copy.Release();
}

bool SameExpTokens(const TExpToken* ExpToken1, const TExpToken* ExpToken2) {
  if (ExpToken1 == nullptr || ExpToken2 == nullptr) return ExpToken1 == ExpToken2;
  if (!SameExpTokens(ExpToken1->LeftExpToken(), ExpToken2->LeftExpToken()) ||
      !SameExpTokens(ExpToken1->RightExpToken(), ExpToken2->RightExpToken()) ||
      ExpToken1->ArgumentCount() != ExpToken2->ArgumentCount()) {
    return false;
  }
  for (int32_t i = 0; i < ExpToken1->ArgumentCount(); ++i) {
    if (!SameExpTokens(ExpToken1->GetArgumentExpToken(i), ExpToken2->GetArgumentExpToken(i))) {
      return false;
    }
  }
  return ExpToken1->Compare(*ExpToken2);
}

void FreeExpTokens(TExpToken*& ExpToken) {
  // Without recursion: a long chain of AND or + nodes is as deep as it is long, and freeing
  // runs on the error paths where the stack must not be at risk. A node is freed after its
  // left operand, its right operand and its arguments, in that order.
  TExpToken* root = std::exchange(ExpToken, nullptr);
  if (root == nullptr) return;
  std::vector<std::pair<TExpToken*, bool>> pending;  // node, children already pushed
  pending.emplace_back(root, false);
  while (!pending.empty()) {
    auto [node, expanded] = pending.back();
    if (expanded) {
      pending.pop_back();
      delete node;
      continue;
    }
    pending.back().second = true;
    // Pushed in reverse, so they come off the stack left operand first.
    std::vector<TExpToken*>& arguments = node->ArgumentExpTokens();
    for (size_t i = arguments.size(); i-- > 0;) {
      if (TExpToken* argument = std::exchange(arguments[i], nullptr)) {
        pending.emplace_back(argument, false);
      }
    }
    if (TExpToken* right = node->RightExpToken()) {
      node->SetRightExpToken(nullptr);
      pending.emplace_back(right, false);
    }
    if (TExpToken* left = node->LeftExpToken()) {
      node->SetLeftExpToken(nullptr);
      pending.emplace_back(left, false);
    }
  }
}

TExpToken* FirstFieldToken(TExpToken* ExpToken) {
  if (ExpToken == nullptr) return nullptr;
  switch (ExpToken->TokenType()) {
    case etUNARY:
      return FirstFieldToken(ExpToken->LeftExpToken());
    case etBINARY:
    case etCOMPARE:
      if (TExpToken* found = FirstFieldToken(ExpToken->LeftExpToken())) return found;
      return FirstFieldToken(ExpToken->RightExpToken());
    case etEXTBINARY:
    case etFUNC:
      for (TExpToken* argument : ExpToken->ArgumentExpTokens()) {
        if (TExpToken* found = FirstFieldToken(argument)) return found;
      }
      return nullptr;
    case etFIELD:
      return ExpToken;
    default:
      return nullptr;
  }
}

TExpToken* LastPositionToken(TExpToken* ExpToken) {
  if (ExpToken == nullptr) return nullptr;
  switch (ExpToken->TokenType()) {
    case etUNARY: {
      TExpToken* found = LastPositionToken(ExpToken->LeftExpToken());
      return found != nullptr ? found : ExpToken;
    }
    case etBINARY:
    case etCOMPARE: {
      TExpToken* left = LastPositionToken(ExpToken->LeftExpToken());
      TExpToken* right = LastPositionToken(ExpToken->RightExpToken());
      if (left == nullptr || right == nullptr) {
        if (left == nullptr && right == nullptr) return ExpToken;
        return left != nullptr ? left : right;
      }
      const bool rightEarlier = right->Line() < left->Line() ||
                                (right->Line() == left->Line() && right->Column() < left->Column());
      return rightEarlier ? left : right;
    }
    default:
      return ExpToken;
  }
}

TExpOperator AggregateOperator(std::string_view Name) {
  static constexpr std::pair<std::string_view, TExpOperator> AGGREGATES[] = {
      {"SUM", eoSUM}, {"RUNSUM", eoRUNSUM}, {"AVG", eoAVG},     {"STDDEV", eoSTDDEV},
      {"MIN", eoMIN}, {"MAX", eoMAX},       {"COUNT", eoCOUNT}, {"LIST", eoLIST},
  };
  for (const auto& [word, op] : AGGREGATES) {
    if (zplat::CompareNoCase(Name, word) == 0) return op;
  }
  return eoNOTDEFINED;
}

}  // namespace zeltim
