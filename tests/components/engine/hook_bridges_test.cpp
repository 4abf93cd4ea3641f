// The cipher, compression and full-text hooks through the instance's events: handlers of our
// own write a table that reads back through them and not without them, and the full-text
// filters change the words that are indexed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "components/engine/engine_instance.h"
#include "tests/components/engine/engine_events_fixture.h"

namespace zeltim::test {
namespace {

class HookBridges : public EngineEventsTest {
 protected:
  // A test cipher: the state is the key's byte sum; a block is XORed with it and its position.
  void UseTestCipher() {
    Instance().SetOnCryptoInit([](TZELTIMEngineInstance*, const void* Key, int32_t KeyLen,
                                  void*& OutData, int32_t& OutDataBytes) {
      auto* state = static_cast<uint8_t*>(std::malloc(1));
      *state = 0x5A;
      for (int32_t i = 0; i < KeyLen; ++i) *state += static_cast<const uint8_t*>(Key)[i];
      OutData = state;
      OutDataBytes = 1;
    });
    const auto xorBlock = [](TZELTIMEngineInstance*, void* Data, void* Block) {
      auto* bytes = static_cast<uint8_t*>(Block);
      for (int i = 0; i < 8; ++i) bytes[i] ^= uint8_t(*static_cast<uint8_t*>(Data) + i);
      ++FBlocks;
    };
    Instance().SetOnEncryptBlock(xorBlock);
    Instance().SetOnDecryptBlock(xorBlock);
    Instance().SetOnCryptoReset([](TZELTIMEngineInstance*, void*) {});
  }

  // A test compression: a 4-byte mark, then the bytes reversed.
  void UseTestCompression() {
    Instance().SetOnCompress([](TZELTIMEngineInstance*, const void* In, int32_t InBytes, uint8_t,
                                void*& Out, int32_t& OutBytes) {
      auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(InBytes) + 4));
      std::memcpy(bytes, "TST1", 4);
      for (int32_t i = 0; i < InBytes; ++i)
        bytes[4 + i] = static_cast<const uint8_t*>(In)[InBytes - 1 - i];
      Out = bytes;
      OutBytes = InBytes + 4;
      ++FBlocks;
    });
    Instance().SetOnDecompress(
        [](TZELTIMEngineInstance*, const void* In, int32_t InBytes, void*& Out, int32_t& OutBytes) {
          const auto* bytes = static_cast<const uint8_t*>(In);
          if (InBytes < 4 || std::memcmp(bytes, "TST1", 4) != 0) throw zplat::Exception("no mark");
          auto* out = static_cast<uint8_t*>(std::malloc(size_t(InBytes - 4) + 1));
          for (int32_t i = 0; i < InBytes - 4; ++i) out[i] = bytes[InBytes - 1 - i];
          Out = out;
          OutBytes = InBytes - 4;
          ++FBlocks;
        });
  }

  // The rows of Select, or "failed" when reading them fails.
  std::vector<std::string> Read(const std::string& Select) {
    try {
      return Sql(Select);
    } catch (const zplat::Exception&) {
      return {"failed"};
    }
  }

  static inline int FBlocks = 0;
};

TEST_F(HookBridges, TestCipherAndCompressionReadBackOnlyThroughThemselves) {
  const std::string memo(3000, 'x');
  const struct {
    const char* Case;
    bool Cipher;
    std::string Create;
  } cases[] = {
      {"cipher", true, "CREATE TABLE c (a INTEGER, b VARCHAR(20), ENCRYPTED WITH 'gizli')"},
      {"compression", false, "CREATE TABLE s (a INTEGER, b VARCHAR(20), m MEMO COMPRESS 6)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Case);
    // Before the password is added: its cipher state is made then.
    c.Cipher ? UseTestCipher() : UseTestCompression();
    MainSession()->Open();
    MainSession()->AddPassword("gizli");
    FBlocks = 0;
    Sql(c.Create);
    for (int i = 1; i <= 20; ++i) {
      const std::string m = c.Cipher ? "" : ", '" + memo + std::to_string(i) + "'";
      Sql(std::string("INSERT INTO ") + (c.Cipher ? "c" : "s") + " VALUES (" + std::to_string(i) +
          ", 'satir " + std::to_string(i) + "'" + m + ")");
    }
    FDatabase->Close();
    MainSession()->Close();  // every cached block goes
    const std::string select =
        c.Cipher ? "SELECT a, b FROM c WHERE a = 20" : "SELECT a, b, m FROM s WHERE a = 20";
    const std::vector<std::string> expected = {"20|satir 20" +
                                               (c.Cipher ? std::string() : "|" + memo + "20")};
    MainSession()->Open();
    MainSession()->AddPassword("gizli");
    EXPECT_EQ(Read(select), expected);
    EXPECT_GT(FBlocks, 0);
    FDatabase->Close();
    MainSession()->Close();

    Instance().ClearEvents();  // the engine's own cipher and zlib again
    MainSession()->Open();
    MainSession()->AddPassword("gizli");
    EXPECT_NE(Read(select), expected);
    FDatabase->Close();
    MainSession()->Close();
  }
}

TEST_F(HookBridges, FullTextFiltersChangeTheIndexedWords) {
  std::vector<std::string> seen;
  // The text filter indexes "evrak" for every "belge"; the word filter leaves "gizli" out.
  Instance().SetOnTextIndexFilter([&](TZELTIMEngineInstance*, const std::string& TableName,
                                      const std::string& FieldName, std::string& Text) {
    seen.push_back(TableName + "." + FieldName);
    for (size_t at = Text.find("belge"); at != std::string::npos; at = Text.find("belge", at))
      Text.replace(at, 5, "evrak");
  });
  Instance().SetOnTextIndexTokenFilter([](TZELTIMEngineInstance*, const std::string&,
                                          const std::string&, const std::string& Word,
                                          bool& Include) {
    if (Word == "gizli") Include = false;
  });
  Sql("CREATE TABLE w (a INTEGER, m MEMO, TEXT INDEX (m))");
  Sql("INSERT INTO w VALUES (1, 'gizli belge')");
  Sql("INSERT INTO w VALUES (2, 'acik rapor')");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "w.m");
  // The words the full-text index answers for, read by a filter on a cursor of the table.
  const auto found = [&](const std::string& Words) {
    TDataCursor cursor(Database().Handle());
    cursor.SetTableName("w");
    cursor.OpenCursor(false);
    int32_t handle = 0;
    const std::string filter = "TEXTSEARCH('" + Words + "' IN m)";
    cursor.AddFilter(nullptr, filter.c_str(), nullptr, true, nullptr, false, true, false, false,
                     handle);
    cursor.ActivateFilter(handle);
    std::vector<std::string> rows;
    std::vector<uint8_t> buffer(cursor.RecordSize());
    cursor.SetToBegin();
    while (cursor.GetNextRecord(buffer.data()) == 0) {
      int32_t a = 0;
      bool blank = true;
      cursor.GetField(1, buffer.data(), &a, blank);
      rows.push_back(std::to_string(a));
    }
    cursor.CloseCursor(false);
    return rows;
  };
  // A search passes the record's text through the same filters.
  EXPECT_EQ(found("evrak"), std::vector<std::string>{"1"});
  EXPECT_TRUE(found("belge").empty());
  EXPECT_TRUE(found("gizli").empty());
  EXPECT_EQ(found("rapor"), std::vector<std::string>{"2"});
  // Without them the same rows index their own words.
  Instance().SetOnTextIndexFilter(nullptr);
  Instance().SetOnTextIndexTokenFilter(nullptr);
  Sql("DELETE FROM w");
  Sql("INSERT INTO w VALUES (1, 'gizli belge')");
  EXPECT_TRUE(found("evrak").empty());
  EXPECT_EQ(found("belge"), std::vector<std::string>{"1"});
  EXPECT_EQ(found("gizli"), std::vector<std::string>{"1"});
}

}  // namespace
}  // namespace zeltim::test
