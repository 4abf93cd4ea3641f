// Export of the visible records into a delimited text file.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/cursor/core/data_cursor.h"
#include "engine/cursor/maintenance/delimited_fields.h"
#include "engine/cursor/maintenance/delimited_values.h"
#include "engine/storage/engine/data_engine.h"
#include "engine/storage/errors/error_codes.h"
#include "engine/storage/files/engine_file.h"
#include "engine/storage/values/field_types.h"

namespace zeltim {

namespace {

constexpr size_t EXPORT_BUFFER_LIMIT = 65535;

// Output staged in a buffer of 64 KB and written to the file when the next text would not
// fit; a text longer than the buffer goes straight to the file.
class TExportWriter {
 public:
  // The room is reserved once, so staging texts up to the limit does not reallocate the buffer.
  explicit TExportWriter(TEngineFile& File) : FFile(File) { FBuffer.reserve(EXPORT_BUFFER_LIMIT); }

  void Add(const std::string& Text) {
    // Flushing comes before either branch, which keeps the texts in order when a long one goes
    // straight to the file. With 65000 bytes staged, a text of 600 would make 65600, so the 65000
    // are written first.
    if (FBuffer.size() + Text.size() > EXPORT_BUFFER_LIMIT) Flush();
    if (Text.size() > EXPORT_BUFFER_LIMIT) {
      FFile.Write(Text.data(), static_cast<int32_t>(Text.size()));
    } else {
      FBuffer += Text;
    }
  }
  // Nothing writes the staged rest when the writer is destroyed; its user has to call this after
  // the last text.
  void Flush() {
    if (FBuffer.empty()) return;
    FFile.Write(FBuffer.data(), static_cast<int32_t>(FBuffer.size()));
    FBuffer.clear();
  }

 private:
  TEngineFile& FFile;
  std::string FBuffer;
};

// Strings are always quoted. Any other text is quoted when reading it back unquoted would
// change it: a delimiter, quote or line end inside, or a leading blank import would skip.
bool NeedsQuotes(const std::string& Text, char Delimiter) {
  if (!Text.empty() && Text.front() == ' ') return true;
  return std::any_of(Text.begin(), Text.end(), [Delimiter](char C) {
    return C == Delimiter || C == '"' || C == '\'' || C == '\r' || C == '\n';
  });
}

// Quotes inside are doubled: say "hi" becomes "say ""hi""".
std::string Quoted(const std::string& Text) {
  std::string quoted = "\"";
  for (char c : Text) {
    quoted += c;
    if (c == '"') quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace

// Resolves the columns, creates the file, then walks the cursor from its beginning and writes one
// line for each record. The cursor's position is moved by this. The result is the number of
// records written, the header line not counted.
int32_t TDataCursor::ExportTable(const std::string& FileName, char Delimiter, bool SendProgress,
                                 bool Headers, char DecimalSeparator, const std::string& TimeFormat,
                                 const std::string& DateFormat, uint16_t Reserved,
                                 const TDelimitedFieldList& FieldDefinitions) {
  // Progress always goes to the progress callback; the reserved argument has no use here.
  (void)SendProgress;
  (void)Reserved;
  const auto raiseExportError = [this](const std::string& Message, const std::string& Field) {
    RaiseEngineError(ZELTIM_EXPORTERROR, {.DatabaseName = ProperDataDirectoryName(),
                                          .TableName = ProperTableName(),
                                          .FieldName = Field,
                                          .Message = Message});
  };
  if (FieldDefinitions.empty()) raiseExportError("No fields specified for export data", {});

  std::vector<TDelimitedColumn> columns;
  // One buffer serves all columns, so it takes the size of the neediest field.
  size_t bufferSize = MAX_DELIMITED_VALUE_LENGTH + 2;
  for (const std::optional<TFieldDefinition>& entry : FieldDefinitions) {
    // Resolving comes before the file is created, so an entry with an unknown field number raises
    // without leaving a file. An empty entry stays in the list as a column without a field and
    // keeps the later columns in their places.
    columns.push_back(ResolveDelimitedColumn(*this, entry));
    if (columns.back().Field != nullptr) {
      bufferSize = std::max(bufferSize, DelimitedBufferSize(*columns.back().Field));
    }
  }
  const TDelimitedFormats formats{DecimalSeparator, DateFormat, TimeFormat};
  const std::string lineEnd = "\r\n";
  const std::string delimiter(1, Delimiter);

  TEngineFile file;
  file.SetFileName(FileName);
  file.SetExclusive(true);
  file.CreateFile();
  TExportWriter writer(file);

  if (Headers) {
    for (size_t i = 0; i < FieldDefinitions.size(); ++i) {
      // The heading is the name in the caller's entry, not the one in the cursor's definition; an
      // empty entry gives an empty heading.
      const std::string name = FieldDefinitions[i] ? FieldDefinitions[i]->FieldName : "";
      writer.Add(name + (i + 1 < FieldDefinitions.size() ? delimiter : lineEnd));
    }
  }

  std::vector<uint8_t> record(RecordSize());
  std::vector<uint8_t> value(bufferSize);
  std::string text;
  const int32_t total = RecordCount();
  const uint16_t step = ProgressPercent();
  int32_t lastPercent = 0;
  int32_t written = 0;
  SetToBegin();
  while (GetNextRecord(record.data()) == 0) {
    for (size_t i = 0; i < columns.size(); ++i) {
      text.clear();
      const TDelimitedColumn& column = columns[i];
      if (column.Field != nullptr) {
        bool isBlank = true;
        // The buffer still holds the previous column's value or its text, since DelimitedValueText
        // converts in place, so it is cleared before each field is read.
        std::fill(value.begin(), value.end(), uint8_t{0});
        GetField(column.FieldPos, record.data(), value.data(), isBlank);
        // A blank field leaves the column empty, without quotes, while a string that is not blank
        // but has no characters is written as a pair of quotes.
        if (!isBlank) {
          if (!DelimitedValueText(*column.Field, formats, value, text)) {
            raiseExportError("Error exporting data value", column.Field->FieldName);
          }
          if (column.Field->DataType == dtString || NeedsQuotes(text, Delimiter)) {
            text = Quoted(text);
          }
        }
      }
      // Added after the quoting, so that the delimiter or line end stands outside the quotes.
      text += i + 1 < columns.size() ? delimiter : lineEnd;
      writer.Add(text);
    }
    ++written;
    if (total > 0) {
      // The product is taken in 64 bits: 30,000,000 records times 100 would not fit in 32. The cap
      // holds the figure at 100 if more records are read than were counted at the start.
      const int32_t percent = std::min<int32_t>(int32_t(int64_t(written) * 100 / total), 100);
      // With 200 records and a step of 5, the callback is called at records 10, 20, 30 and so on,
      // not for every record.
      if (percent >= lastPercent + step) {
        DoProgress(static_cast<uint16_t>(percent));
        lastPercent = percent;
      }
    }
  }
  // The staged rest has to reach the file before it is closed.
  writer.Flush();
  file.CloseFile();
  // The steps need not land on 100: a step of 30 reports 30, 60 and 90 at the latest, and an
  // export without records reports nothing in the loop. The final 100 is sent here unless it has
  // gone out already.
  if (lastPercent != 100) DoProgress(100);
  return written;
}

}  // namespace zeltim
