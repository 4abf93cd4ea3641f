// The reminders of a period: at entry the records of both registers whose reminder date is
// today plus the days set in the settings are listed, and the reminder window shows them when
// there are any. Leaving the period closes the window and its lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/data/data_layout.h"

namespace korvadin {

class TKRV;

// Sets up the main window's reminder queries and their data sources on "korvadin".
void MakeReminderQueries(TKRV& Window);

// The reminder day of Days days from today as SQL text ('yyyy-MM-dd'); none when that day
// falls outside 01.01.0001 to 31.12.9999, where no record can be due.
std::optional<std::string> ReminderDay(int32_t Days);

// The reminder step of period entry: runs both queries for the reminder day and shows the
// window on the tab that has rows; with no rows both queries are closed, the window hidden.
void ShowPeriodReminders(TKRV& Window);

// Closes the reminder window when it shows, and with it both queries.
void CloseReminders(TKRV& Window);

// Whether the record Id is still in its register of the open period, asked of the table
// itself, never through a filter or a list made earlier.
bool RegisterRecordExists(TRegister Register, int32_t Id);

}  // namespace korvadin
