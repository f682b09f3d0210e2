#include "log/adif_exchange.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "core/text.h"
#include "log/adif_file.h"
#include "log/companion_file.h"
#include "log/record_writer.h"
#include "platform/files/plain_file.h"

namespace tavrin {

namespace {

// How many rejects the summary names.
constexpr size_t kRejectsNamed = 3;

std::string contactKey(const LogRecord& record) {
  return upperCase(record.call) + '\n' + record.date + '\n' + record.time;
}

std::string counted(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

}  // namespace

AdifExport exportAdif(RecordReader& log, const std::filesystem::path& target, FileCalls& files,
                      const std::filesystem::path& companion) {
  AdifExport result;
  if (!log.isOpen()) {
    result.failure = "log.dat could not be opened";
    return result;
  }
  // Written beside it and renamed over it: a FIFO or a device in its place
  // (/dev/null, a terminal) would be replaced by a file, a folder cannot be.
  if (std::string problem = notPlainFileProblem(target.string()); !problem.empty()) {
    result.failure = target.string() + " " + problem;
    return result;
  }
  CompanionIndex extras(companion.empty() ? CompanionFile{} : readCompanion(companion));
  std::string out = adifHeaderText();
  LogRecord record;
  size_t place = 0;
  forEachRecord(log, [&](const LogRecordView& view) {
    view.copyTo(record);
    bool isHeader = ++place == 1 && record == headerRecord();
    if (isHeader) return;
    AdifRecordStats stats;
    out += adifRecordText(record, extras.fieldsFor(place, record), &stats);
    ++result.contacts;
    if (stats.lacksBand) ++result.withoutBand;
    if (stats.lacksDate) ++result.withoutDate;
    result.nonAsciiFields += static_cast<size_t>(stats.nonAsciiFields);
  });
  result.unmatchedExtras = extras.unmatched();
  if (log.failed()) {
    result = AdifExport{};
    result.failure = "log.dat could not be read to its end";
    return result;
  }
  if (int error = replaceFile(files, target, out)) {
    result = AdifExport{};
    result.failure = target.filename().string() + " could not be written (" + failureText(error) + ")";
  }
  return result;
}

std::vector<std::string> exportRemarks(const AdifExport& result) {
  std::vector<std::string> remarks;
  if (result.withoutBand > 0)
    remarks.push_back(counted(result.withoutBand, "contact has", "contacts have") +
                      " no band: upload services will refuse them");
  if (result.withoutDate > 0)
    remarks.push_back(counted(result.withoutDate, "contact has", "contacts have") +
                      " no date or time ADIF can hold: upload services will refuse them");
  if (result.nonAsciiFields > 0)
    remarks.push_back(counted(result.nonAsciiFields, "field", "fields") + " written in plain ASCII letters");
  if (result.unmatchedExtras > 0)
    remarks.push_back(counted(result.unmatchedExtras, "record", "records") + " of log.more name no contact");
  return remarks;
}

std::string exportSummary(const AdifExport& result, const std::filesystem::path& target) {
  if (!result.failure.empty()) return "Log not written: " + result.failure;
  std::string line = "Wrote " + counted(result.contacts, "contact", "contacts") + " to " + target.string();
  for (const std::string& remark : exportRemarks(result)) line += "; " + remark;
  return line;
}

AdifImport importAdif(const std::filesystem::path& logFile, const std::filesystem::path& adifFile, FileCalls& files) {
  AdifImport result;
  // The path is looked at before it is read: a FIFO or a device would keep
  // the import waiting or reading for ever, and a sparse file may claim a terabyte.
  PlainFile file = PlainFile::open(adifFile.string(), kLargestAdifFile);
  if (!file.isOpen()) {
    result.failure = adifFile.string() + (file.openError() ? " could not be opened (" +
                                                                 std::string(std::strerror(file.openError())) + ")"
                                                           : " " + file.problem());
    return result;
  }
  if (file.empty()) {
    result.failure = adifFile.string() + " is empty: no contacts to import";
    return result;
  }
  std::FILE* source = fdopen(file.fd(), "rb");
  if (!source) {
    result.failure = adifFile.string() + " could not be opened (" + std::strerror(errno) + ")";
    return result;
  }
  file.release();
  RecordReader in(source);

  // The whole file is read before the log is locked: however long that
  // takes, the station program goes on finishing its entries meanwhile.
  std::vector<AdifContact> contacts;
  AdifReader reader(in);
  AdifRecord adif;
  while (reader.next(adif)) {
    AdifContact contact = logRecordFromAdif(adif);
    if (!contact.problem.empty()) {
      if (result.rejected++ < kRejectsNamed)
        result.firstRejects.push_back("record " + std::to_string(adif.number) + ": " + contact.problem);
      continue;
    }
    contact.original = std::move(adif.fields);
    contacts.push_back(std::move(contact));
  }
  if (in.failed()) {
    result = AdifImport{};
    result.failure = adifFile.string() + " could not be read to its end";
    return result;
  }
  if (contacts.empty()) return result;  // nothing to change

  // Held from before the log is read until the new one has replaced it: a
  // contact the station program logs meanwhile waits and then lands in the
  // new log.  A missing log has no writer to wait for.
  FileLock lock(files, logFile, FileLock::Kind::EXCLUSIVE);
  if (lock.error() == EWOULDBLOCK) {
    result.failure = logFile.filename().string() + " not changed: another program kept it locked";
    return result;
  }
  // The log as it stands, kept byte for byte, and the contacts it holds.
  std::string logBytes;
  int error = lock.error() ? lock.error() : readWholeFile(files, logFile, logBytes);
  if (error == ENOENT) {
    logBytes = recordText(headerRecord());  // a new log begins with its header record
  } else if (error) {
    result.failure = logFile.filename().string() + " could not be read (" + failureText(error) + ")";
    return result;
  }
  std::unordered_set<std::string> known;
  size_t places = 0;  // the log's records: the new ones follow them
  if (!logBytes.empty()) {
    RecordReader log(fmemopen(logBytes.data(), logBytes.size(), "rb"));
    LogRecord record;
    forEachRecord(log, [&](const LogRecordView& view) {
      view.copyTo(record);
      known.insert(contactKey(record));
      ++places;
    });
  }
  // A last line without its line end would run into the first new field.
  if (!logBytes.empty() && logBytes.back() == '\r') logBytes += "\n";
  else if (!logBytes.empty() && logBytes.back() != '\n') logBytes += "\r\n";

  std::string added;
  std::string addedExtras;  // their records in log.more: every field as the file gave it
  for (const AdifContact& contact : contacts) {
    if (!known.insert(contactKey(storableRecord(contact.record))).second) {
      ++result.alreadyPresent;
      continue;
    }
    added += recordText(contact.record);
    ++result.added;
    result.droppedFields += contact.droppedFields;
    result.characterCountedFields += static_cast<size_t>(contact.characterCountedFields);
    result.keptFields += contact.original.size() - contact.carried.size();
    ContactFields extras{{kImportedMark, "ADIF"}};
    extras.insert(extras.end(), contact.original.begin(), contact.original.end());
    addedExtras += companionRecordText(places + result.added, storableRecord(contact.record), extras);
  }
  if (result.added == 0) return result;  // nothing to change

  // log.more first: should the log not follow, its records name contacts
  // that are not there, and are never taken for others.
  std::filesystem::path companion = logFile.parent_path() / kLogCompanionName;
  FileEnd companionEnd;
  int companionError = lookAtEnd(files, companion, companionEnd);
  if (!companionError)
    companionError =
        appendToFile(files, companion, companionAppendPrefix(files, companion, "log.dat") + addedExtras);
  if (companionError) {
    AdifImport unchanged;
    unchanged.failure = logFile.filename().string() + " not changed: " + kLogCompanionName +
                        " could not be written (" + failureText(companionError) + ")";
    return unchanged;
  }
  if (int failed = replaceFile(files, logFile, logBytes + added)) {
    if (companionEnd.exists)
      cutBack(files, companion, companionEnd.size);
    else
      removeFile(files, companion);
    AdifImport unchanged;
    unchanged.failure = logFile.filename().string() + " not changed: the new log could not be written (" +
                        failureText(failed) + ")";
    return unchanged;
  }
  return result;
}

std::string importSummary(const AdifImport& result, const std::filesystem::path& adifFile) {
  if (!result.failure.empty()) return result.failure;
  std::string line = adifFile.string() + " into log.dat: " + counted(result.added, "contact", "contacts") +
                     " added, " + std::to_string(result.alreadyPresent) + " already present, " +
                     std::to_string(result.rejected) + " rejected";
  if (!result.firstRejects.empty()) {
    line += " (";
    for (size_t i = 0; i < result.firstRejects.size(); ++i) line += (i ? "; " : "") + result.firstRejects[i];
    if (result.rejected > result.firstRejects.size())
      line += "; " + std::to_string(result.rejected - result.firstRejects.size()) + " more";
    line += ")";
  }
  line += ", " + counted(result.keptFields, "field", "fields") + " beyond the eight kept in log.more";
  if (result.droppedFields > 0)
    line += ", " + counted(static_cast<size_t>(result.droppedFields), "repeated field", "repeated fields") + " dropped";
  if (result.characterCountedFields > 0)
    line += ", " + counted(result.characterCountedFields, "field", "fields") + " counted in characters, not bytes";
  return line;
}

}  // namespace tavrin
