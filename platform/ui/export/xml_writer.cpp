/*
 * Builds an XML document with a record element per row; labels go into a name attribute, since
 * they need not be valid element names.
 */
#include "platform/ui/export/export_text.h"
#include "platform/ui/export/export_writers.h"

namespace zplat {

std::string WriteXmlExport(const TExportTable& Table) {
  std::string Out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<data>\n";
  for (const auto& Row : Table.Rows) {
    Out += "  <record>\n";
    for (size_t C = 0; C < Row.size(); ++C) {
      Out += "    <field name=\"" + EscapeMarkup(Table.Columns[C].Label) + "\">" +
             EscapeMarkup(Row[C].Text) + "</field>\n";
    }
    Out += "  </record>\n";
  }
  Out += "</data>\n";
  return Out;
}

}  // namespace zplat
