// The custom function bridge end to end: an SQL statement calls a declared function, the
// handler sees its name and arguments as parameters, and its Result comes back as the SQL
// value of the declared result type.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "components/engine/engine_instance.h"
#include "components/params/zeltim_params.h"
#include "tests/components/engine/engine_events_fixture.h"

namespace zeltim::test {
namespace {

using zplat::TVariant;

class CustomFunctionBridge : public EngineEventsTest {
 protected:
  void MakeOne() {
    Sql("CREATE TABLE One (X INTEGER, S VARCHAR(20), M MEMO)");
    Sql("INSERT INTO One VALUES (1, 'kayit', 'not')");
  }
};

TEST_F(CustomFunctionBridge, HandlerSeesNameAndArguments) {
  Declare("Konu", dtString, 0, {{dtInteger, 0}, {dtString, 0}, {dtBlob, stMemo}});
  std::string name;
  std::vector<std::string> params;
  Instance().SetOnCustomFunction([&](TZELTIMEngineInstance* Sender, const std::string& Name,
                                     TZELTIMParams* Params, TVariant& Result) {
    EXPECT_EQ(Sender, &Instance());
    EXPECT_TRUE(Result.IsNull());
    name = Name;
    params.clear();
    for (int i = 0; i < Params->Count(); ++i) {
      const TVariant value = zplat::ItemAs<TZELTIMParam>(*Params, i)->Value();
      params.push_back(value.IsNull() ? "N" : value.AsString());
    }
    Result = TVariant(params[1] + "-" + params[0]);
  });
  MakeOne();
  EXPECT_EQ(Sql("SELECT konu(X, S, M) FROM One"), std::vector<std::string>{"kayit-1"});
  EXPECT_EQ(name, "KONU");
  ASSERT_EQ(params, (std::vector<std::string>{"1", "kayit", "not"}));

  // A long string argument arrives as a memo: its text has no trailing zero character.
  const std::string text(600, 'a');
  // A result column keeps 512 characters of a text function: compare the whole value instead.
  EXPECT_EQ(Sql("SELECT X FROM One WHERE KONU(X, '" + text + "', M) = '" + text + "-1'"),
            std::vector<std::string>{"1"});
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(params[1], text);
}

// The handler's Result against the SQL value of each declared result type.
TEST_F(CustomFunctionBridge, ResultsByDeclaredType) {
  const std::string t10(10, 'k'), t512(512, 'l'), t513(513, 'm'), t600(600, 'n');
  // 2024-03-05 12:00 is day 738,950 counted from 0001-01-01 as day 1.
  const double noonMsecs = 738950.0 * 86400000 + 43200000;
  const struct {
    const char* Case;
    uint8_t Type;
    uint8_t SubType;
    TVariant Result;
    std::string Sql;
  } cases[] = {
      {"null", dtInteger, 0, TVariant::Null(), "N"},
      {"integer", dtInteger, 0, TVariant(int32_t(-42)), "-42"},
      {"integer as float", dtFloat, 0, TVariant(int32_t(7)), "7"},
      {"float", dtFloat, 0, TVariant(2.25), "2.25"},
      {"float as integer", dtInteger, 0, TVariant(2.0), "2"},
      {"currency as float", dtFloat, 0, TVariant::FromCurrency(125000), "12.5"},
      {"date-time", dtTimestamp, 0, TVariant::FromDateTime(45356.5),
       std::to_string(int64_t(noonMsecs))},
      {"boolean", dtBoolean, 0, TVariant(true), "1"},
      {"64-bit", dtLargeInt, 0, TVariant(int64_t(5000000000)), "5000000000"},
      {"16-bit as integer", dtInteger, 0, TVariant(int16_t(-3)), "-3"},
      {"text 10", dtString, 0, TVariant(t10), t10},
      {"text 512", dtString, 0, TVariant(t512), t512},
      {"text 513", dtString, 0, TVariant(t513), t513},
      {"text 600", dtString, 0, TVariant(t600), t600},
      {"memo 600", dtBlob, stMemo, TVariant(t600), t600},
      {"text as integer", dtInteger, 0, TVariant("42"), "42"},
      {"integer as text", dtString, 0, TVariant(int32_t(42)), "42"},
      // A long text for a non-text function does not convert; its block holds it whole.
      {"text 600 as integer", dtInteger, 0, TVariant(t600), "N"},
      {"text 600 as date-time", dtTimestamp, 0, TVariant(t600), "N"},
      {"unsupported kind", dtInteger, 0, TVariant(uint16_t(5)), "N"},
      {"array", dtInteger, 0, TVariant(std::vector<TVariant>{TVariant(1)}), "N"},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    Declare("F" + std::to_string(i), cases[i].Type, cases[i].SubType, {{dtInteger, 0}});
  Instance().SetOnCustomFunction(
      [&](TZELTIMEngineInstance*, const std::string& Name, TZELTIMParams*, TVariant& Result) {
        Result = cases[std::stoi(Name.substr(1))].Result;
      });
  MakeOne();
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].Case);
    const std::string call = "F" + std::to_string(i) + "(X)";
    if (cases[i].Type == dtString && cases[i].Sql.size() > 512) {
      // A result column keeps 512 characters of a text function: compare the whole value.
      EXPECT_EQ(Sql("SELECT X FROM One WHERE " + call + " = '" + cases[i].Sql + "'"),
                std::vector<std::string>{"1"});
      continue;
    }
    const std::vector<std::string> rows = Sql("SELECT " + call + " FROM One");
    ASSERT_EQ(rows.size(), 1u);
    if (cases[i].Type == dtTimestamp && cases[i].Sql != "N") {
      EXPECT_DOUBLE_EQ(std::stod(rows[0]), noonMsecs);
    } else {
      EXPECT_EQ(rows[0], cases[i].Sql);
    }
  }
}

TEST_F(CustomFunctionBridge, FailuresGiveNull) {
  Declare("Fails", dtInteger, 0, {{dtInteger, 0}});
  int calls = 0;
  Instance().SetOnCustomFunction(
      [&](TZELTIMEngineInstance*, const std::string& Name, TZELTIMParams*, TVariant& Result) {
        ++calls;
        if (Name == "FAILS") throw zplat::Exception("no value");
        Result = TVariant(int32_t(1));
      });
  Sql("CREATE TABLE B (X INTEGER)");
  Sql("INSERT INTO B VALUES (1)");
  EXPECT_EQ(Sql("SELECT FAILS(X) FROM B"), std::vector<std::string>{"N"});
  EXPECT_EQ(calls, 1);
  // Without a handler the engine gives NULL too.
  Instance().SetOnCustomFunction(nullptr);
  EXPECT_EQ(Sql("SELECT FAILS(X) FROM B"), std::vector<std::string>{"N"});
  EXPECT_EQ(calls, 1);
}

// The parameters as the handler finds them: name, number, type, value or NULL, bound.
std::string Seen(const TZELTIMParams& Params) {
  std::string seen;
  for (int i = 0; i < Params.Count(); ++i) {
    const auto* param = zplat::ItemAs<TZELTIMParam>(Params, i);
    seen += param->Name() + " #" + std::to_string(param->ID()) + " type " +
            std::to_string(int(param->DataType())) +
            (param->IsNull() ? " NULL" : " = " + param->AsString()) +
            (param->Bound() ? " bound" : "") + "; ";
  }
  return seen;
}

// Each call finds the parameters a first call would, whatever the handler did to the collection
// on the calls before, with two functions in the statement and values that go NULL and back.
TEST_F(CustomFunctionBridge, EveryCallFindsTheParametersAFirstCallWould) {
  Declare("Pair", dtInteger, 0, {{dtInteger, 0}, {dtString, 0}});
  Declare("Single", dtInteger, 0, {{dtString, 0}});
  const auto item = [](TZELTIMParams& Params, int Index) {
    return zplat::ItemAs<TZELTIMParam>(Params, Index);
  };
  // What the handler does to the collection once it has looked at it, call after call.
  const std::vector<std::function<void(TZELTIMParams&)>> meddling = {
      [](TZELTIMParams&) {},
      [&](TZELTIMParams& Params) { item(Params, 0)->SetName("Renamed"); },
      [&](TZELTIMParams& Params) { item(Params, 0)->SetAsString("changed"); },
      [&](TZELTIMParams& Params) {
        item(Params, 0)->Clear();
        item(Params, 0)->SetBound(true);
      },
      [](TZELTIMParams& Params) { Params.CreateParam(zplat::ftInteger, "Extra"); },
      [](TZELTIMParams& Params) { Params.Delete(Params.Count() - 1); },
      [&](TZELTIMParams& Params) { item(Params, Params.Count() - 1)->SetIndex(0); },
      // Another parameter of the same name in the same place.
      [&](TZELTIMParams& Params) {
        const std::string name = item(Params, 0)->Name();
        Params.Delete(0);
        static_cast<TZELTIMParam*>(Params.Insert(0))->SetName(name);
      },
      [](TZELTIMParams& Params) { Params.BeginUpdate(); },
      [](TZELTIMParams& Params) { Params.Clear(); },
      [&](TZELTIMParams& Params) {
        item(Params, 0)->SetName("Raised");
        throw zplat::Exception("after a change");
      },
  };
  // A first call's names and types per function, and per call the function and what it found.
  std::map<std::string, std::vector<std::pair<std::string, int>>> made;
  std::vector<std::pair<std::string, std::string>> calls;
  Instance().SetOnCustomFunction([&](TZELTIMEngineInstance*, const std::string& Name,
                                     TZELTIMParams* Params, TVariant& Result) {
    if (!made.contains(Name)) {
      for (int i = 0; i < Params->Count(); ++i) {
        const TZELTIMParam* param = item(*Params, i);
        made[Name].emplace_back(param->Name(), int(param->DataType()));
      }
    }
    calls.emplace_back(Name, Seen(*Params));
    Result = TVariant(int32_t(1));
    meddling[(calls.size() - 1) % meddling.size()](*Params);
  });
  Sql("CREATE TABLE T (A INTEGER, S VARCHAR(10))");
  const struct {
    const char* A;
    const char* S;
  } rows[] = {{"1", "a"}, {nullptr, "b"}, {"3", nullptr}, {nullptr, nullptr},
              {"5", "e"}, {"6", "f"},     {nullptr, "g"}, {"8", nullptr},
              {"9", "i"}, {"10", "j"},    {"11", "k"},    {nullptr, nullptr}};
  const auto literal = [](const char* Value, bool Text) {
    if (Value == nullptr) return std::string("NULL");
    return Text ? "'" + std::string(Value) + "'" : std::string(Value);
  };
  for (const auto& row : rows) {
    Sql("INSERT INTO T VALUES (" + literal(row.A, false) + ", " + literal(row.S, true) + ")");
  }
  EXPECT_EQ(Sql("SELECT PAIR(A, S), SINGLE(S) FROM T").size(), std::size(rows));

  ASSERT_EQ(calls.size(), 2 * std::size(rows));
  ASSERT_EQ(made["PAIR"].size(), 2u);
  ASSERT_EQ(made["SINGLE"].size(), 1u);
  std::map<std::string, size_t> callsOf;
  for (const auto& [name, seen] : calls) {
    const auto& row = rows[callsOf[name]++];
    const std::vector<const char*> values =
        name == "PAIR" ? std::vector<const char*>{row.A, row.S} : std::vector<const char*>{row.S};
    std::string expected;
    for (size_t i = 0; i < values.size(); ++i) {
      const auto& [paramName, type] = made[name][i];
      expected += paramName + " #" + std::to_string(i) + " type " + std::to_string(type) +
                  (values[i] == nullptr ? " NULL" : " = " + std::string(values[i]) + " bound") +
                  "; ";
    }
    EXPECT_EQ(seen, expected) << name << " call " << callsOf[name];
  }
}

}  // namespace
}  // namespace zeltim::test
