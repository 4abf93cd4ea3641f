// Import of a delimited text file: the file read in pieces of 64 KB, each piece cut into
// lines by the import parser, each line's values converted into a blank record and appended.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/delimited_fields.h"
#include "engine/cursor/maintenance/delimited_values.h"
#include "engine/cursor/maintenance/import_parser.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

constexpr int32_t IMPORT_PIECE_SIZE = 65536;

// One line's work. Values are only noted while the line is scanned and converted once its
// end is found, so that a line cut by the end of a piece is read again whole from the next
// piece, and nothing of it is appended or taken as a field name before then.
class TDelimitedImport {
 public:
  TDelimitedImport(TDataCursor& Cursor, TImportParser& Parser, const TDelimitedFormats& Formats,
                   bool Headers, TDataCursor::TDelimitedFieldList& FieldDefinitions)
      : FCursor(Cursor),
        FParser(Parser),
        FFormats(Formats),
        FHeaderPhase(Headers),
        FList(FieldDefinitions),
        FRecord(Cursor.RecordSize()) {
    if (!FHeaderPhase) ResolveColumns();
  }

  int32_t Appended() const { return FAppended; }

  // Scans the piece the parser points at. Answers where its unprocessed rest begins (the
  // start of a line cut by the piece's end) or nullptr when the piece was used up.
  const char* ScanPiece(const char* PieceStart) {
    BeginLine();
    for (;;) {
      const char token = FParser.NextToken();
      switch (token) {
        case '\r':
          if (FParser.NextToken() == 0 && FParser.AtTextEnd() && FParser.MoreText()) {
            return CutLine(PieceStart);
          }
          if (FParser.Token() != '\n') FParser.ExpectedTokenError('\n');
          FParser.IncLine();
          FinishLine();
          BeginLine();
          break;
        case 0:
          // A zero byte inside the text would hide everything after it.
          if (!FParser.AtTextEnd()) FParser.InvalidExpressionError();
          if (FParser.MoreText()) return CutLine(PieceStart);
          FinishLine();
          return nullptr;
        case '\n':
          // A line feed without its carriage return ends no line.
          FParser.InvalidExpressionError();
        default:
          if (token == FParser.FieldDelimiter()) {
            FLineHasValues = true;
            ++FFieldIndex;
            break;
          }
          FLineHasValues = true;
          // A value right after another without a delimiter between them.
          if (!FValues.empty() && FValues.back().FieldIndex == FFieldIndex) {
            FParser.InvalidExpressionError();
          }
          if (!FHeaderPhase && FFieldIndex >= FList.size()) {
            FParser.InvalidError("Invalid number of fields");
          }
          FValues.push_back({FFieldIndex, FParser.SaveState()});
          break;
      }
    }
  }

  int32_t LineStartLine() const { return FLineStartLine; }

 private:
  struct TNotedValue {
    size_t FieldIndex = 0;
    TImportParser::TTokenState Token;
  };

  void BeginLine() {
    FValues.clear();
    FFieldIndex = 0;
    FLineHasValues = false;
    FLineStart = FParser.Ptr();
    FLineStartLine = FParser.CurLine();
    // Errors of the whole line name its start.
    FLineState = FParser.SaveState();
    FLineState.TokenPtr = FLineState.Ptr;
  }

  // The line does not end inside this piece: read again from its start with the next one,
  // unless it began at the piece's start and so can never fit.
  const char* CutLine(const char* PieceStart) {
    if (FLineStart == PieceStart) {
      FParser.RestoreState(FLineState);
      FParser.InvalidExpressionError();
    }
    return FLineStart;
  }

  void FinishLine() {
    const TImportParser::TTokenState here = FParser.SaveState();
    if (FHeaderPhase) {
      TakeFieldNames();
    } else if (FLineHasValues) {
      AppendLine();
    }
    FParser.RestoreState(here);
  }

  void TakeFieldNames() {
    bool named = false;
    for (const TNotedValue& value : FValues) {
      FParser.RestoreState(value.Token);
      const std::string name = FParser.TokenAsString();
      if (name.empty()) continue;
      const TFieldDefinition& field = *FCursor.GetFieldDefinitionByName(name);
      // Each name lengthens the list by one, so entries passed beyond the names stay.
      FList.emplace_back();
      if (FList.size() <= value.FieldIndex) FList.resize(value.FieldIndex + 1);
      FList[value.FieldIndex] = field;
      named = true;
    }
    if (!named) {
      FParser.RestoreState(FLineState);
      FParser.InvalidError("No fields specified");
    }
    FHeaderPhase = false;
    ResolveColumns();
  }

  void ResolveColumns() {
    FColumns.clear();
    size_t bufferSize = MAX_DELIMITED_VALUE_LENGTH + 2;
    for (const std::optional<TFieldDefinition>& entry : FList) {
      FColumns.push_back(ResolveDelimitedColumn(FCursor, entry));
      if (FColumns.back().Field != nullptr) {
        bufferSize = std::max(bufferSize, DelimitedBufferSize(*FColumns.back().Field));
      }
    }
    FValue.assign(bufferSize, 0);
    FText.assign(MAX_DELIMITED_VALUE_LENGTH, '\0');
  }

  void AppendLine() {
    FCursor.InitRecord(FRecord.data());
    for (const TNotedValue& value : FValues) {
      const TDelimitedColumn& column = FColumns[value.FieldIndex];
      if (column.Field == nullptr) continue;
      FParser.RestoreState(value.Token);
      const size_t length = FParser.TokenValue(FText.data(), FText.size());
      // An empty value keeps what the blank record holds.
      if (length == 0) continue;
      if (column.Field->DataType == dtBlob) {
        FCursor.PutField(column.FieldPos, FRecord.data(), nullptr, false, false);
        continue;
      }
      if (!DelimitedTextValue(*column.Field, FFormats, std::string_view(FText.data(), length),
                              FValue)) {
        FParser.InvalidExpressionError();
      }
      FCursor.PutField(column.FieldPos, FRecord.data(), FValue.data(), false, false);
    }
    FCursor.AppendRecord(FRecord.data(), false, true, false, false, false);
    ++FAppended;
  }

  TDataCursor& FCursor;
  TImportParser& FParser;
  const TDelimitedFormats& FFormats;
  bool FHeaderPhase;
  TDataCursor::TDelimitedFieldList& FList;
  std::vector<TDelimitedColumn> FColumns;
  std::vector<uint8_t> FRecord;
  std::vector<uint8_t> FValue;
  std::string FText;
  std::vector<TNotedValue> FValues;
  size_t FFieldIndex = 0;
  bool FLineHasValues = false;
  const char* FLineStart = nullptr;
  TImportParser::TTokenState FLineState;
  int32_t FLineStartLine = 1;
  int32_t FAppended = 0;
};

}  // namespace

int32_t TDataCursor::ImportTable(const std::string& FileName, char Delimiter, bool SendProgress,
                                 bool Headers, char DecimalSeparator, const std::string& TimeFormat,
                                 const std::string& DateFormat, uint16_t Reserved,
                                 TDelimitedFieldList& FieldDefinitions) {
  // Progress always goes to the progress callback; the reserved argument has no use here.
  (void)SendProgress;
  (void)Reserved;
  int32_t appended = 0;
  try {
    TEngineFile file;
    file.SetFileName(FileName);
    file.SetExclusive(true);
    file.SetReadOnly(true);
    file.OpenFile();
    const int64_t fileSize = file.GetSize();
    if (fileSize <= 0) {
      DoProgress(100);
      ForceRefresh();
      return 0;
    }

    TImportParser parser(this);
    parser.SetFieldDelimiter(Delimiter);
    parser.SetErrorCode(ZELTIM_IMPORTERROR);
    parser.SetErrorDBName(ProperDataDirectoryName());
    parser.SetErrorTableName(ProperTableName());
    parser.SetErrorContext("import data");
    const TDelimitedFormats formats{DecimalSeparator, DateFormat, TimeFormat};

    // 64 KB of text and the zero that ends it.
    std::vector<char> text(IMPORT_PIECE_SIZE + 1, '\0');
    const uint16_t step = ProgressPercent();
    int32_t lastPercent = 0;
    int64_t bytesRead = 0;
    int32_t carried = 0;
    int32_t firstLine = 1;
    bool lastPiece = false;
    bool firstPiece = true;
    std::unique_ptr<TDelimitedImport> import;
    while (!lastPiece) {
      const int32_t wanted = IMPORT_PIECE_SIZE - carried;
      std::fill(text.begin() + carried, text.end(), '\0');
      const int32_t got = file.Read(text.data() + carried, wanted, true);
      bytesRead += got;
      // A file that ends exactly with a full piece has no more text either.
      lastPiece = got < wanted || bytesRead >= fileSize;
      const size_t length = size_t(carried) + size_t(got);
      parser.SetExpression(std::string_view(text.data(), length), !lastPiece, firstLine);
      if (firstPiece) {
        firstPiece = false;
        if (FieldDefinitions.empty() && !Headers) {
          parser.NextToken();
          parser.InvalidError("No fields specified");
        }
        import =
            std::make_unique<TDelimitedImport>(*this, parser, formats, Headers, FieldDefinitions);
      }
      const char* rest = import->ScanPiece(text.data());
      appended = import->Appended();
      carried = 0;
      if (rest != nullptr) {
        carried = static_cast<int32_t>(text.data() + length - rest);
        firstLine = import->LineStartLine();
        std::memmove(text.data(), rest, size_t(carried));
      }
      const int32_t percent =
          static_cast<int32_t>(std::min<int64_t>(bytesRead * 100 / fileSize, 100));
      if (percent >= lastPercent + step) {
        DoProgress(static_cast<uint16_t>(percent));
        lastPercent = percent;
      }
    }
    if (lastPercent != 100) DoProgress(100);
  } catch (...) {
    // Records appended before the error stay; the cursor sees them either way.
    try {
      ForceRefresh();
    } catch (...) {
    }
    throw;
  }
  ForceRefresh();
  return appended;
}

}  // namespace zeltim
