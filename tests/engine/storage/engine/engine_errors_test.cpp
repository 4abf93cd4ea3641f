/*
 * Exercises how an error code and its context become an exception, and what the engine remembers
 * afterwards. RaiseEngineError fills the text of the code from a TErrorContext, records the
 * details in the engine that GetDataEngine returns, and throws; Raise catches the exception so
 * that a test can inspect it. That engine is shared by the tests, so a recorded error outlives the
 * test that caused it. OSError works from errno: it returns an engine code and keeps the number
 * for the next raise to carry.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>

#include "engine/storage/engine/data_engine.h"
#include "engine/storage/engine/engine_exception.h"
#include "engine/storage/errors/error_codes.h"

namespace zeltim {
namespace {

// Raises through the process's engine and hands back the exception.
EZELTIMEngineError Raise(uint16_t Code, const TErrorContext& Context = {}) {
  try {
    RaiseEngineError(Code, Context);
  } catch (const EZELTIMEngineError& e) {
    // Returns a copy, so the result stays valid after the handler has ended.
    return e;
  }
  // Reached only if the raise came back without throwing; the different exception type keeps that
  // from passing as an engine error.
  throw std::logic_error("RaiseError returned");
}

TEST(EngineErrors, KeyViolationNamesIndexThenTable) {
  // The context gives the table before the index, yet the text names the index first, so each text
  // decides the order of its own placeholders. Designated initializers have to follow the order in
  // which TErrorContext declares its fields.
  EZELTIMEngineError e = Raise(ZELTIM_KEYVIOL, {.TableName = "Gelen", .IndexName = "ByNo"});
  EXPECT_EQ(e.ErrorCode(), 9729);
  EXPECT_EQ(e.ErrorText(), "Duplicate key found in the index 'ByNo' of the table 'Gelen'");
  EXPECT_STREQ(e.what(),
               "ZELTIM Engine Error # 9729 Duplicate key found in the index 'ByNo' of the "
               "table 'Gelen'");
  EXPECT_EQ(e.ErrorTableName(), "Gelen");
  EXPECT_EQ(e.ErrorIndexName(), "ByNo");
  EXPECT_EQ(e.ErrorFieldName(), "");
  EXPECT_EQ(e.ErrorLine(), 0);
  EXPECT_EQ(GetDataEngine()->LastErrorNumber(), 9729);
  EXPECT_EQ(GetDataEngine()->LastErrorTableName(), "Gelen");
}

TEST(EngineErrors, PlaceholdersFillInOrder) {
  // Each row pairs a code and its context with the full text. Fields that a text has no place for
  // are dropped, as the table name is for ZELTIM_DATABASEFULL.
  struct Case {
    uint16_t Code;
    TErrorContext Context;
    const char* Text;
  };
  const Case cases[] = {
      {ZELTIM_INVALIDFILTER,
       {.TableName = "T", .Message = "Expected )", .Line = 2, .Column = 7},
       "Filter error for the table 'T' - Expected ) at line 2, column 7"},
      {ZELTIM_INVALIDIDXDESC,
       {.TableName = "T", .FieldName = "F", .IndexName = "I"},
       "Invalid field number 'F' specified in the index 'I' for the table 'T'"},
      {ZELTIM_REQDERR,
       {.TableName = "T", .FieldName = "SN"},
       "A value must be provided for the field 'SN' in the table 'T'"},
      {ZELTIM_DATABASEFULL,
       {.DatabaseName = "D", .TableName = "T"},
       "The database 'D' is full and cannot contain any more tables"},
      {ZELTIM_OSENOMEM,
       {.TableName = "T"},
       "There is insufficient operating system memory available for the current operation"},
      {ZELTIM_SQLPARSE,
       {.Message = "Bad", .Line = 1, .Column = 3},
       "SQL parsing error - Bad at line 1, column 3"},
      {ZELTIM_TRANSTRIGGERERROR_CODE,
       {.DatabaseName = "D", .Message = "boom"},
       "An error occurred during a transaction trigger on the database 'D' - boom"},
      // 11316 has no text of its own; the handler's message still travels.
      {ZELTIM_SQLTRIGGERERROR_CODE, {.Message = "handler"}, "An unknown error occurred"},
      {0, {}, "An unknown error occurred"},
      {12345, {}, "An unknown error occurred"},
  };
  for (const auto& c : cases) {
    EZELTIMEngineError e = Raise(c.Code, c.Context);
    EXPECT_EQ(e.ErrorText(), c.Text) << c.Code;
    EXPECT_EQ(std::string(e.what()),
              "ZELTIM Engine Error # " + std::to_string(c.Code) + " " + c.Text);
    EXPECT_EQ(e.ErrorMessage(), c.Context.Message);
  }
}

TEST(EngineErrors, TextIsCutAt254Characters) {
  // The opening "The table '" takes 11 characters, so 243 of the 300 letters fit into 254 and the
  // rest of the sentence is lost.
  std::string longName(300, 'x');
  EZELTIMEngineError e = Raise(ZELTIM_TABLEOPEN, {.TableName = longName});
  EXPECT_EQ(e.ErrorText().size(), 254u);
  // The limit covers the text alone: the prefix adds its 28 characters on top, which makes 282.
  EXPECT_EQ(std::string(e.what()).size(), std::string("ZELTIM Engine Error # 10031 ").size() + 254);
  // Room for 254 characters and the terminator, with one byte to spare.
  char buffer[256];
  // Only the code is passed, so the table name in the result comes from the record the raise above
  // left in the engine. Another raise in between would change it.
  GetDataEngine()->GetErrorString(ZELTIM_TABLEOPEN, buffer);
  EXPECT_EQ(std::string(buffer), e.ErrorText());
}

TEST(EngineErrors, ConstantNames) {
  TDataEngine* engine = GetDataEngine();
  EXPECT_EQ(engine->TranslateErrorConstant(0), "ZELTIM_NONE");
  EXPECT_EQ(engine->TranslateErrorConstant(9729), "ZELTIM_KEYVIOL");
  EXPECT_EQ(engine->TranslateErrorConstant(15878), "ZELTIM_CANNOTLOADLDDRV");
  // Numbers without a constant give an empty string; only 0 gives ZELTIM_NONE.
  EXPECT_EQ(engine->TranslateErrorConstant(11315), "");
  EXPECT_EQ(engine->TranslateErrorConstant(4), "");
}

TEST(EngineErrors, PendingOSErrorIsConsumedByNextError) {
  TDataEngine* engine = GetDataEngine();
  // Set directly before OSError, because a library call in between could overwrite errno; the
  // engine is fetched first for that reason.
  errno = EILSEQ;  // a number the mapping does not know
  EXPECT_EQ(engine->OSError(), ZELTIM_OSUNKNOWN);
  EZELTIMEngineError first = Raise(ZELTIM_OSUNKNOWN, {.TableName = "a.dat"});
  EXPECT_EQ(first.OSErrorCode(), EILSEQ);
  EXPECT_EQ(first.ErrorText(), "An unknown operating system error " + std::to_string(EILSEQ) +
                                   " occurred with the table or backup file 'a.dat'");
  EZELTIMEngineError second = Raise(ZELTIM_READERR, {.TableName = "a.dat"});
  // The number belongs to one error only. The first raise took it along, so an unrelated error
  // after it reports 0.
  EXPECT_EQ(second.OSErrorCode(), 0);
  EXPECT_EQ(engine->LastOSErrorNumber(), 0);
}

TEST(EngineErrors, OSErrorMapping) {
  // Several numbers share one code: EACCES, EPERM, EEXIST, EAGAIN and EISDIR all count as access
  // denied, 11013, and EIO, ENAMETOOLONG and ENOLCK all give 11047.
  const std::pair<int, int32_t> cases[] = {
      {ENOENT, 11010}, {EMFILE, 11012},       {EACCES, 11013}, {EPERM, 11013}, {EEXIST, 11013},
      {EBADF, 11014},  {ENOMEM, 11016},       {EXDEV, 11025},  {EIO, 11047},   {EAGAIN, 11013},
      {EISDIR, 11013}, {ENAMETOOLONG, 11047}, {ENOLCK, 11047},
  };
  for (auto [number, code] : cases) {
    errno = number;
    EXPECT_EQ(GetDataEngine()->OSError(), code) << number;
  }
  // ZELTIM_NONE throws like any other code. Without this raise the last number of the loop would
  // turn up in the next error of the shared engine.
  Raise(ZELTIM_NONE);  // consume the pending number
}

TEST(EngineErrors, ConvertExceptionToCode) {
  TDataEngine* engine = GetDataEngine();
  EZELTIMEngineError e = Raise(ZELTIM_KEYORRECDELETED, {.TableName = "T"});
  // An engine error keeps its own code, while a foreign exception becomes 11047.
  EXPECT_EQ(engine->ConvertExceptionToCode(e), 8708);
  EXPECT_EQ(engine->ConvertExceptionToCode(std::invalid_argument("'x' is not a valid date")),
            11047);
  // The exception_ptr form follows the same rule and also copes with a thrown value, here an int,
  // that is no std::exception.
  EXPECT_EQ(engine->ConvertExceptionToCode(std::make_exception_ptr(e)), 8708);
  EXPECT_EQ(engine->ConvertExceptionToCode(std::make_exception_ptr(42)), 11047);
}

TEST(EngineErrors, EngineErrorIsADatabaseError) {
  try {
    RaiseEngineError(ZELTIM_LOCKED, {.TableName = "T"});
  } catch (const zplat::EDatabaseError& e) {
    // Caught through the base class, what() still gives the full engine text, so a handler that
    // knows only EDatabaseError can show it.
    EXPECT_STREQ(e.what(), "ZELTIM Engine Error # 10241 Cannot lock the table 'T'");
    return;
  }
  FAIL();
}

TEST(EngineErrors, MessageIsUtf8) {
  // "Gelen Evrakı" in Windows-1254: the dotless i is 0xFD.
  EZELTIMEngineError e = Raise(ZELTIM_TABLEOPEN, {.TableName = "Evrak\xFD"});
  // The stored name keeps the single byte 0xFD it was given; only what() is converted, where that
  // byte becomes the two bytes C4 B1.
  EXPECT_EQ(e.ErrorTableName(), "Evrak\xFD");
  EXPECT_STREQ(e.what(), "ZELTIM Engine Error # 10031 The table 'Evrak\xC4\xB1' is already in use");
}

TEST(EngineErrors, NoLockIsHeldWhileTheExceptionTravels) {
  try {
    RaiseEngineError(ZELTIM_LOCKED, {.TableName = "T"});
  } catch (const EZELTIMEngineError&) {
    // Another thread raises while this one still handles its error: had the error section
    // travelled with the exception, it would wait here.
    auto other = std::async(std::launch::async,
                            [] { return Raise(ZELTIM_READLOCK, {.TableName = "U"}).ErrorText(); });
    // The wait is bounded and checked before get(), which would block without limit.
    ASSERT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(other.get(), "Cannot read lock the table 'U'");
  }
}

TEST(EngineErrors, RaiseEngineExceptionUsesTheRecord) {
  // This raise leaves the table name in the engine. RaiseEngineException takes only a code, so
  // 'Giden' in its text has to come from that record.
  Raise(ZELTIM_RECLOCKFAILED, {.TableName = "Giden"});
  try {
    RaiseEngineException(ZELTIM_RECLOCKFAILED);
  } catch (const EZELTIMEngineError& e) {
    EXPECT_EQ(e.ErrorText(), "Cannot lock record in the table 'Giden'");
    return;
  }
  FAIL();
}

}  // namespace
}  // namespace zeltim
