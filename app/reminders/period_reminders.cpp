/*
 * Picks out the records of both registers whose UYARI_TARIH falls on one computed day and brings
 * up the reminder window for them. MakeReminderQueries has to run first: ShowPeriodReminders and
 * CloseReminders dereference the two queries without a check. ShowPeriodReminders turns the day
 * count from the settings into SQL text and leaves the queries open behind the window until it is
 * closed. RegisterRecordExists works apart from them with a query of its own, so the open lists
 * keep their place.
 */
#include "app/reminders/period_reminders.h"

#include <QTabWidget>

#include "app/data/data_layout.h"
#include "app/data/register_fields.h"
#include "app/dates/program_dates.h"
#include "app/main_window/krv_window.h"
#include "app/reminders/reminder_window.h"
#include "app/settings/settings_file.h"
#include "components/query/zeltim_query.h"
#include "platform/db/dataset/data_source.h"

namespace korvadin {

namespace {

// Runs "select * from <register> WHERE UYARI_TARIH = <day>" in Query; true when it has rows.
bool ListDue(zeltim::TZELTIMQuery& Query, const char* Register, const std::string& Day) {
  // The same two query objects serve every period entry, so an earlier result is closed before the
  // text is replaced.
  Query.Close();
  Query.SQL().SetText(std::string("select * from ") + Register + " WHERE UYARI_TARIH = " + Day);
  Query.Open();
  return !Query.IsEmpty();
}

}  // namespace

void MakeReminderQueries(TKRV& Window) {
  Window.SQL_Gelen = std::make_unique<zeltim::TZELTIMQuery>();
  Window.SQL_Giden = std::make_unique<zeltim::TZELTIMQuery>();
  for (zeltim::TZELTIMQuery* query : {Window.SQL_Gelen.get(), Window.SQL_Giden.get()}) {
    query->SetDatabaseName("korvadin");
    AddRegisterFields(*query, zplat::ftInteger);
  }
  Window.dSQL_Gelen = std::make_unique<zplat::TDataSource>();
  Window.dSQL_Gelen->SetDataSet(Window.SQL_Gelen.get());
  Window.dSQL_Giden = std::make_unique<zplat::TDataSource>();
  Window.dSQL_Giden->SetDataSet(Window.SQL_Giden.get());
}

std::optional<std::string> ReminderDay(int32_t Days) {
  // In whole days the sum is exact for every 32-bit count.
  const double day = ProgramToday() + double(Days);
  // Both limits are themselves allowed: a sum of 31.12.9999 still gives a text, one day more gives
  // none.
  const double first = zplat::EncodeDate(1, 1, 1), last = zplat::EncodeDate(9999, 12, 31);
  if (day < first || day > last) return std::nullopt;
  return SqlDateLiteral(day);
}

void ShowPeriodReminders(TKRV& Window) {
  zeltim::TZELTIMQuery& incoming = *Window.SQL_Gelen;
  zeltim::TZELTIMQuery& outgoing = *Window.SQL_Giden;
  // A day no date can hold (a count edited by hand) has nothing due.
  const std::optional<std::string> day = ReminderDay(ReadEarlyWarningDays());
  // day is tested first, so it is dereferenced only when it holds a value; without one neither
  // query runs.
  const bool anyIncoming = day && ListDue(incoming, INCOMING_TABLE, *day);
  const bool anyOutgoing = day && ListDue(outgoing, OUTGOING_TABLE, *day);
  if ((!anyIncoming && !anyOutgoing) || uyari_sistemi == nullptr) {
    incoming.Close();
    outgoing.Close();
    return;
  }
  Tuyari_sistemi& reminders = *uyari_sistemi;
  // At least one flag is true here, so at most one of these two lines acts. With 0 incoming and 3
  // outgoing rows TabSheet2 comes forward; with rows on both sides the current tab stays.
  if (!anyOutgoing) reminders.PageControl1->setCurrentWidget(reminders.TabSheet1);
  if (!anyIncoming) reminders.PageControl1->setCurrentWidget(reminders.TabSheet2);
  reminders.show();
  reminders.raise();
}

void CloseReminders(TKRV& Window) {
  if (uyari_sistemi != nullptr && uyari_sistemi->isVisible()) uyari_sistemi->close();
  // Also when the window never showed, as after an entry that failed half-way.
  Window.SQL_Gelen->Close();
  Window.SQL_Giden->Close();
}

bool RegisterRecordExists(TRegister Register, int32_t Id) {
  if (Id == 0) return false;
  zeltim::TZELTIMQuery probe;
  probe.SetDatabaseName("korvadin");
  probe.SQL().SetText(std::string("select REF_ID from ") +
                      RegisterTable(Register) +
                      " WHERE REF_ID = " + std::to_string(Id));
  probe.Open();
  return !probe.IsEmpty();
}

}  // namespace korvadin
