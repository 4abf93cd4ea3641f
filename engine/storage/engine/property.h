// Declares a property the engine's way: a field F<Name> with the accessors <Name>() and
// Set<Name>(). The macro leaves the class in its private section after the field.
#pragma once

#define ZELTIM_PROPERTY(Type, Name)                      \
 public:                                                 \
  const Type& Name() const { return F##Name; }           \
  void Set##Name(const Type& Value) { F##Name = Value; } \
                                                         \
 private:                                                \
  Type F##Name

#define ZELTIM_READONLY_PROPERTY(Type, Name)   \
 public:                                       \
  const Type& Name() const { return F##Name; } \
                                               \
 private:                                      \
  Type F##Name
