// TZELTIMFunctions and TZELTIMFunction: the custom SQL functions an application declares with
// a name, a result type and parameter types. The engine instance owns the one list the engine
// asks for at each activation (BuildDefinitions); every change of it requires an inactive
// engine, and calls of a declared name reach the instance's OnCustomFunction.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "components/functions/zeltim_function_params.h"
#include "platform/db/collections/collection.h"
#include "platform/db/types/field_type.h"

namespace zplat {
class TComponent;
}

namespace zeltim {

struct TFunctionDefinition;
class TZELTIMFunctions;

class TZELTIMFunction : public zplat::TCollectionItem {
 public:
  // Result type unknown, no parameters. Joining a collection is adding to it: refused while
  // the engine is active.
  explicit TZELTIMFunction(zplat::TCollection* Collection = nullptr);
  ~TZELTIMFunction() override;

  // Name and result type read through the function's reference: the first function of the
  // collection with its name (letter case ignored), itself when it is the first or has no
  // name, so a repeated name reads as the first one's declaration.
  const std::string& Name() const { return Ref()->FName; }
  // Renames this function itself; writing its current name is no change.
  void SetName(const std::string& Value);
  zplat::TFieldType ResultType() const { return Ref()->FResultType; }
  // Stored on the reference; writing the current type is no change.
  void SetResultType(zplat::TFieldType Value);
  // The function's own parameter list.
  TZELTIMFunctionParams& Params() const { return *FFunctionParams; }
  // Copies the given list.
  void SetParams(TZELTIMFunctionParams* Value);

  // From another function: its result type, its name and a copy of its parameters, all onto
  // this function itself; else the platform's copy.
  void Assign(zplat::TPersistent* Source) override;
  // The name, or the class name when there is none.
  std::string DisplayName() const override;
  // Moves within the collection, or to another one; the current place is no change.
  void SetIndex(int Value);
  void SetCollection(zplat::TCollection* Value);

  // The result's engine type and subtype by the parameter type map (a string is always the
  // string type).
  uint8_t EngineResultType() const;
  uint8_t EngineResultSubType() const;

 private:
  friend class TZELTIMFunctions;

  TZELTIMFunction* Ref() const;
  TZELTIMFunctions* Functions() const;

  mutable TZELTIMFunction* FFunctionRef = nullptr;
  std::string FName;
  zplat::TFieldType FResultType = zplat::ftUnknown;
  std::unique_ptr<TZELTIMFunctionParams> FFunctionParams;
};

class TZELTIMFunctions : public zplat::TCollection {
 public:
  // Owner is named in errors; the engine instance's list has none.
  explicit TZELTIMFunctions(zplat::TComponent* Owner = nullptr);

  zplat::TPersistent* Owner() const override;
  zplat::TComponent* OwnerComponent() const { return FOwner; }

  // The function the one at Index refers to (the first of its name).
  TZELTIMFunction* Items(int Index) const;
  void SetItem(int Index, TZELTIMFunction* Value);
  TZELTIMFunction* CreateFunction(zplat::TFieldType ResultType, const std::string& FunctionName);
  // The first function whose name equals Value ignoring case; nullptr when none.
  TZELTIMFunction* FindFunction(std::string_view Value) const;
  // "Function '%s' not found" when none.
  TZELTIMFunction* FunctionByName(std::string_view Value) const;
  // From another function list: a copy of its functions (itself: nothing changes).
  void Assign(zplat::TPersistent* Source) override;
  // Same count and, position by position, the same name (letter case counts) and result
  // type; parameters are not compared.
  bool IsEqual(const TZELTIMFunctions& Value) const;
  // The collection's own removals, refused while the engine is active; clearing an empty
  // list is no change.
  void Delete(int Index);
  void Clear();

  // The engine form of every function (read through Items) into Definitions, which has
  // Capacity slots: one new zero-filled record per function stored in its slot as soon as it
  // is made, so the engine owns it even when a later function fails. The name is the
  // code-page text cut to 128 characters. Refuses more functions than slots ("Too many
  // custom functions", before making any), a function without result type ("No function
  // result type for function '%s'"), with more parameters than a record holds ("Too many
  // parameters for function '%s'") or with a parameter without type ("Function parameter
  // data type missing for function '%s'"). Answers the count.
  int BuildDefinitions(TFunctionDefinition** Definitions, int Capacity) const;
  // The engine's get-functions hook over the list given as ClientData.
  static void DefinitionsHook(void* ClientData, uint16_t& FunctionCount,
                              TFunctionDefinition** Definitions, int32_t HighIndex);

 protected:
  void AssignTo(zplat::TPersistent* Dest) override;
  void Update(zplat::TCollectionItem* Item) override;
  void Notify(zplat::TCollectionItem* Item, zplat::TCollectionNotification Action) override;

 private:
  friend class TZELTIMFunction;
  void ClearFunctionRefs();

  zplat::TComponent* FOwner;
};

}  // namespace zeltim
