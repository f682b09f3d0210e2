#pragma once
// The duplicate check on a new working call, and the two renderings of a record.

namespace tavrin {

struct Station;
struct LogRecord;

void checkDuplicate(Station& station);
void writeResultLine(Station& station, const LogRecord& record);
void showContactDetail(Station& station, const LogRecord& record);

}  // namespace tavrin
