// Shared set-up of the definition and maintenance statement tests: statements run on the
// test's directory, closed cursors on its tables, the definitions a table holds as their file
// images, and rows loaded and read back through delimited text files.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/storage/index/index_definition.h"
#include "engine/storage/index/index_header.h"
#include "engine/storage/locales/locale_string_list.h"
#include "engine/storage/os/os_services.h"
#include "engine/storage/records/field_definition.h"
#include "engine/storage/text/char_classes.h"
#include "tests/engine/sql/exec/statement_fixture.h"
#include "tests/support/file_contents.h"

namespace zeltim::test {

class SqlDefinitionTest : public SqlStatementTest {
 protected:
  void TearDown() override {
    FCursors.clear();
    SqlStatementTest::TearDown();
  }

  // A closed cursor on the table Name of the test's directory.
  TDataCursor& Cursor(const std::string& Name) {
    FCursors.push_back(std::make_unique<TDataCursor>(FDirectory));
    FCursors.back()->SetTableName(Name);
    return *FCursors.back();
  }

  // Runs Text on a new statement; answers the rows it affected.
  int32_t RunRows(const std::string& Text) {
    TQueryStatement& statement = *NewStatement();
    Run(statement, Text, false);
    return statement.RowsAffected();
  }

  // The engine code Text raises when prepared and executed; 0 when it succeeds.
  uint16_t RunCode(const std::string& Text) {
    const auto error = EngineErrorOf([&] { Run(Text, false); });
    return error ? error->ErrorCode() : 0;
  }

  // What a table is: its stored field definitions, its index slots 0 to IndexCount and 31,
  // each as its file image, and its parameters.
  struct TTableShape {
    std::vector<std::string> Fields;
    std::vector<std::string> Indexes;
    std::string Parameters;
    std::string StopWords;
    std::string Chars;
    bool operator==(const TTableShape&) const = default;
  };
  TTableShape Shape(const std::string& Name) {
    TDataCursor& cursor = Cursor(Name);
    cursor.OpenCursor(false);
    TTableShape shape;
    for (uint16_t position = 1; position <= cursor.PhysicalFieldCount(); ++position) {
      std::array<uint8_t, FIELD_DEFINITION_SIZE> image{};
      EncodeFieldDefinition(*cursor.GetPhysicalFieldDefinitionByPos(position), image);
      shape.Fields.emplace_back(image.begin(), image.end());
    }
    std::vector<uint8_t> slots;
    for (uint8_t slot = 0; slot <= cursor.IndexCount(); ++slot) slots.push_back(slot);
    slots.push_back(TEXT_INDEX_POS);
    for (uint8_t slot : slots) {
      std::array<uint8_t, INDEX_DEFINITION_SIZE> image{};
      EncodeIndexDefinition(*cursor.GetIndexDefinition(slot), image);
      shape.Indexes.emplace_back(image.begin(), image.end());
    }
    std::string words;
    const TLocaleStringList& stopWords = cursor.TextStopWords();
    for (int32_t i = 0; i < stopWords.Count(); ++i) words += stopWords.Strings(i) + " ";
    shape.Parameters =
        std::to_string(cursor.LocaleID()) + "|" + std::to_string(cursor.UserMajorVersion()) + "." +
        std::to_string(cursor.UserMinorVersion()) + "|" + cursor.Description() + "|" +
        std::to_string(cursor.IndexPageSize()) + "|" + std::to_string(cursor.BlobBlockSize()) +
        "|" + std::to_string(cursor.LastAutoIncID());
    shape.StopWords = words;
    shape.Chars =
        CharSetToText(cursor.TextSpaceChars()) + "|" + CharSetToText(cursor.TextIncludeChars());
    cursor.CloseCursor(false);
    return shape;
  }

  std::string FilePath(const std::string& Name) const { return FDir.File(Name); }

  // Writes Text, its lines ended by CR LF, as the file Name of the test's folder and imports
  // it into Table.
  int32_t Load(const std::string& Table, const std::string& Text,
               const std::string& Name = "load.txt") {
    std::string lines;
    for (char c : Text) lines += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteFileContents(FilePath(Name), lines);
    return RunRows("IMPORT TABLE \"" + Table + "\" FROM \"" + FilePath(Name) + "\" WITH HEADERS");
  }

  // The table's rows with a header line, as EXPORT writes them.
  std::string Rows(const std::string& Table) {
    const std::string path = FilePath("rows.txt");
    DeleteOSFile(path);
    RunRows("EXPORT TABLE \"" + Table + "\" TO \"" + path + "\" WITH HEADERS");
    return ReadFileContents(path);
  }

  std::vector<std::unique_ptr<TDataCursor>> FCursors;
};

}  // namespace zeltim::test
