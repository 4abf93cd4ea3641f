// The one-byte enumerations every stage of the expression language shares: node kinds,
// operators and functions, the optimizer's verdict and the parser's permissions. Their
// ordinals are fixed because code tests ranges of them.
#pragma once

#include <cstdint>
#include <initializer_list>

namespace zeltim {

// The kind of a node of an expression tree.
enum TExpTokenType : uint8_t {
  etNULL = 0,       // never built by the parser
  etUNARY = 1,      // one operand in LeftExpToken
  etBINARY = 2,     // operands in LeftExpToken and RightExpToken
  etCOMPARE = 3,    // a binary string comparison limited in length or case (made by folding)
  etEXTBINARY = 4,  // LIKE, IN, BETWEEN: argument 0 is the tested value
  etFIELD = 5,      // a field reference; "*" stands for all fields
  etCONST = 6,      // a constant or parameter, its value in the value buffer
  etTUPLE = 7,      // never built by the parser
  etFUNC = 8,       // a function, aggregate or conditional form over its arguments
};

// The operator or function of a node. Field and constant nodes carry eoNOTDEFINED.
enum TExpOperator : uint8_t {
  eoNOTDEFINED = 0,
  eoISBLANK = 1,
  eoNOTBLANK = 2,
  eoEQ = 3,  // comparisons: 3 to 8
  eoNE = 4,
  eoGT = 5,
  eoLT = 6,
  eoGE = 7,
  eoLE = 8,
  eoNOT = 9,
  eoAND = 10,
  eoOR = 11,
  eoTUPLE = 12,
  eoFIELD = 13,
  eoCONST = 14,
  eoMINUS = 15,  // unary signs
  eoPLUS = 16,
  eoADD = 17,  // arithmetic: 17 to 20
  eoSUB = 18,
  eoMUL = 19,
  eoDIV = 20,
  eoSUM = 21,  // aggregates: 21 to 27 and eoLIST
  eoRUNSUM = 22,
  eoCOUNT = 23,
  eoMIN = 24,
  eoMAX = 25,
  eoAVG = 26,
  eoSTDDEV = 27,
  eoLIKE = 28,
  eoIN = 29,
  eoSUBIN = 30,
  eoUPPER = 31,
  eoLOWER = 32,
  eoBETWEEN = 33,
  eoNOTBETWEEN = 34,
  eoNOTLIKE = 35,
  eoNOTIN = 36,
  eoNOTSUBIN = 37,
  eoSUBSTRING = 38,
  eoREPLACE = 39,
  eoPOS = 40,
  eoOCCURS = 41,
  eoTRIMLEADING = 42,  // trim directions: 42 to 44
  eoTRIMTRAILING = 43,
  eoTRIMBOTH = 44,
  eoLENGTH = 45,
  eoLEFT = 46,
  eoRIGHT = 47,
  eoREPEAT = 48,
  eoCONCAT = 49,
  eoCAST = 50,
  eoEXTRACTYEAR = 51,  // EXTRACT parts: 51 to 60
  eoEXTRACTMONTH = 52,
  eoEXTRACTWEEK = 53,
  eoEXTRACTDAY = 54,
  eoEXTRACTDAYOFWEEK = 55,
  eoEXTRACTDAYOFYEAR = 56,
  eoEXTRACTHOUR = 57,
  eoEXTRACTMINUTE = 58,
  eoEXTRACTSECOND = 59,
  eoEXTRACTMSECOND = 60,
  eoMSECSYEARS = 61,  // millisecond counts converted: 61 to 66
  eoMSECSDAYS = 62,
  eoMSECSHOURS = 63,
  eoMSECSMINS = 64,
  eoMSECSSECS = 65,
  eoMSECSMSECS = 66,
  eoIF = 67,
  eoCOALESCE = 68,
  eoIFNULL = 69,
  eoABS = 70,
  eoROUND = 71,
  eoMOD = 72,
  eoACOS = 73,
  eoASIN = 74,
  eoATAN = 75,
  eoATAN2 = 76,
  eoCEILING = 77,
  eoCOS = 78,
  eoCOT = 79,
  eoDEGREES = 80,
  eoEXP = 81,
  eoFLOOR = 82,
  eoLOG = 83,
  eoLOG10 = 84,
  eoPI = 85,
  eoPOWER = 86,
  eoRADIANS = 87,
  eoRAND = 88,
  eoSIGN = 89,
  eoSIN = 90,
  eoSQRT = 91,
  eoTAN = 92,
  eoTRUNCATE = 93,
  eoTEXTSEARCH = 94,
  eoTEXTOCCURS = 95,
  eoLASTAUTOINC = 96,
  eoIDENTCURRENT = 97,
  eoCUSTOMFUNC = 98,
  eoCURDATE = 99,
  eoCURTIME = 100,
  eoCURTIMESTAMP = 101,
  eoCURGUID = 102,
  eoSUBEXISTS = 103,
  eoNOTSUBEXISTS = 104,
  eoNULLIF = 105,
  eoCASE = 106,
  eoCASEOPTION = 107,
  eoCASERESULT = 108,
  eoLIST = 109,
};

constexpr int EXP_OPERATOR_COUNT = 110;

// The comparisons that order (>, <, >=, <=), as against = and <>.
constexpr bool IsOrdering(TExpOperator Operator) { return Operator >= eoGT && Operator <= eoLE; }

// How far a condition can be answered from an index.
enum TOptimizeLevel : uint8_t { olNone = 0, olPartial = 1, olFull = 2 };

// What a parse level permits (see TParseOptions).
enum TParseModifiers : uint8_t {
  pmAllowAggregates = 0,
  pmAllowAllFields = 1,
  pmAllowExtPredicates = 2,
  pmAllowParameters = 3,
  pmAllowSubSelects = 4,
  pmAllowTableQualifier = 5,
};

// A set of the members of a small enumeration, bit n standing for the member of ordinal n.
template <typename TMember, typename TBits>
class TEnumSet {
 public:
  constexpr TEnumSet() = default;
  constexpr TEnumSet(std::initializer_list<TMember> Members) {
    for (TMember member : Members) FBits |= Bit(member);
  }

  constexpr bool Contains(TMember Member) const { return (FBits & Bit(Member)) != 0; }
  constexpr bool Empty() const { return FBits == 0; }
  constexpr TBits Bits() const { return FBits; }
  // The set with Member added (removed).
  constexpr TEnumSet operator+(TMember Member) const { return FromBits(FBits | Bit(Member)); }
  constexpr TEnumSet operator-(TMember Member) const {
    return FromBits(static_cast<TBits>(FBits & ~Bit(Member)));
  }
  constexpr bool operator==(const TEnumSet&) const = default;

  static constexpr TEnumSet FromBits(TBits Bits) {
    TEnumSet set;
    set.FBits = Bits;
    return set;
  }

 private:
  static constexpr TBits Bit(TMember Member) { return static_cast<TBits>(1u << Member); }
  TBits FBits = 0;
};

// The permissions handed down the parse levels: one byte, bit n = modifier n.
using TParseOptions = TEnumSet<TParseModifiers, uint8_t>;
static_assert(sizeof(TParseOptions) == 1);

// Node kinds named together in the type checker's messages.
using TExpTokenTypeSet = TEnumSet<TExpTokenType, uint16_t>;

static_assert(sizeof(TExpTokenType) == 1 && sizeof(TExpOperator) == 1 &&
              sizeof(TOptimizeLevel) == 1 && sizeof(TParseModifiers) == 1);

}  // namespace zeltim
