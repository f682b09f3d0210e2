/*
 * Builds and reads the text that keeps, as ADIF records, what a contact holds beyond its eight log
 * fields. Each record names its contact by place (from 1), call, date, time and a digest of the
 * eight fields; takeRecord strips these names off again on reading. CompanionIndex and
 * pendingFields pair records with contacts by one rule, belongs(): the first is asked place by
 * place, the second takes a whole list and also looks beyond the place. Both search a place from
 * the file's end, so a later record wins over an earlier one. Nothing is written here: the text
 * goes back to the caller.
 */
#include "log/companion_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include <fcntl.h>

#include "core/radio_reading.h"
#include "core/text.h"
#include "log/adif_file.h"
#include "log/log_file.h"
#include "platform/files/file_calls.h"
#include "platform/files/file_writing.h"

namespace tavrin {

namespace {

constexpr const char* kRecordField = "LOG_RECORD";
constexpr const char* kCallField = "LOG_CALL";
constexpr const char* kDateField = "LOG_DATE";
constexpr const char* kTimeField = "LOG_TIME";
constexpr const char* kDigestField = "LOG_DIGEST";

bool names(const CompanionRecord& companion, const LogRecord& record) {
  return companion.call == record.call && companion.date == record.date && companion.time == record.time;
}

// Whether a record belongs to a contact whose eight fields give `digest`:
// it names the contact's call, date and time, and it was written for these
// eight fields, or (a contact edited since, by hand or by another program)
// no record of the file was written for them.
bool belongs(const CompanionRecord& companion, const LogRecord& record, const std::string& digest,
             bool digestInFile) {
  // Two contacts with the same call in the same minute, differing only in their notes, each have a
  // digest in the file, so neither gets the other's fields. A record without a digest matches by
  // name alone.
  return names(companion, record) && (companion.digest.empty() || companion.digest == digest || !digestInFile);
}

std::unordered_set<std::string> digestsOf(const std::vector<CompanionRecord>& records) {
  std::unordered_set<std::string> digests;
  for (const CompanionRecord& record : records)
    if (!record.digest.empty()) digests.insert(record.digest);
  return digests;
}

// Fields under these names are dropped from the contact's own on reading, so a new naming field
// has to be listed here too, or it would come back as contact data.
bool namingField(const std::string& name) {
  return name == kRecordField || name == kCallField || name == kDateField || name == kTimeField ||
         name == kDigestField;
}

// A record as read, or false when it does not name its record whole.
bool takeRecord(const AdifRecord& adif, CompanionRecord& record) {
  if (!adif.problem.empty()) return false;
  const std::string *place = adif.find(kRecordField), *call = adif.find(kCallField), *date = adif.find(kDateField),
                    *time = adif.find(kTimeField);
  // Call, date and time may be empty but must be present. At most 12 digits keeps the number far
  // below the 64-bit limit, and the digit test shuts out the signs and spaces strtoull would
  // accept.
  if (!place || !call || !date || !time || place->empty() || place->size() > 12 ||
      !std::all_of(place->begin(), place->end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  record.record = std::strtoull(place->c_str(), nullptr, 10);
  // Places count from 1; "000" passes the digit test and is caught here.
  if (record.record == 0) return false;
  record.call = *call;
  record.date = *date;
  record.time = *time;
  const std::string* digest = adif.find(kDigestField);
  // The caller reuses one record for the whole file, so digest and fields are reset, or the
  // previous record's would linger.
  record.digest = digest ? *digest : "";
  record.fields.clear();
  for (const auto& field : adif.fields)
    if (!namingField(field.first)) record.fields.push_back(field);
  return true;
}

}  // namespace

// The pointer leads into `fields` and holds only until the list is changed; nullptr means the
// field is absent, which is not the same as empty.
const std::string* findField(const ContactFields& fields, const std::string& name) {
  for (const auto& field : fields)
    if (field.first == name) return &field.second;
  return nullptr;
}

void setField(ContactFields& fields, const std::string& name, const std::string& value) {
  for (auto& field : fields)
    if (field.first == name) {
      field.second = value;
      return;
    }
  fields.emplace_back(name, value);
}

std::string companionHeaderText(const char* dataFile) {
  return std::string("What each contact of ") + dataFile + " holds beyond its eight fields\r\n<EOH>\r\n";
}

// FNV-1a, 64 bits, over the eight fields each ended by a line break.
std::string contactDigest(const LogRecord& contact) {
  // The digests are stored in files: a change to the field order, the line break or the constants
  // would make every stored one mismatch. The break keeps "AB","C" apart from "A","BC".
  uint64_t hash = 14695981039346656037ull;
  for (const std::string* field : {&contact.call, &contact.name, &contact.city, &contact.state, &contact.date,
                                   &contact.time, &contact.report, &contact.notes}) {
    for (unsigned char c : *field) hash = (hash ^ c) * 1099511628211ull;
    hash = (hash ^ '\n') * 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

std::string companionRecordText(const CompanionRecord& record) {
  std::string line = adifField(kRecordField, std::to_string(record.record)) + " " + adifField(kCallField, record.call) +
                     " " + adifField(kDateField, record.date) + " " + adifField(kTimeField, record.time);
  if (!record.digest.empty()) line += " " + adifField(kDigestField, record.digest);
  for (const auto& [name, value] : record.fields) line += " " + adifField(name, value);
  return line + " <EOR>\r\n";
}

std::string companionRecordText(size_t record, const LogRecord& contact, const ContactFields& fields) {
  // No fields, no record: the matchers then give such a contact an empty list or nullptr.
  if (fields.empty()) return "";
  return companionRecordText(CompanionRecord{record, contact.call, contact.date, contact.time, fields, contactDigest(contact)});
}

std::string companionAppendPrefix(FileCalls& files, const std::filesystem::path& path, const char* dataFile) {
  OpenFile file(files, files.open(path.c_str(), O_RDONLY, 0));
  if (!file.isOpen()) return companionHeaderText(dataFile);
  int64_t size = files.size(file.fd());
  if (size <= 0) return companionHeaderText(dataFile);
  char tail[8] = {};
  // Seven bytes hold "<EOR>" and its CR LF; a shorter file is read from its start.
  int64_t from = std::max<int64_t>(0, size - 7);
  long got = files.readAt(file.fd(), tail, static_cast<size_t>(size - from), from);
  std::string last(tail, got > 0 ? static_cast<size_t>(got) : 0);
  // A line end lacking alone is the append's own business.
  while (!last.empty() && (last.back() == '\r' || last.back() == '\n')) last.pop_back();
  auto endsWith = [&](const char* tag) {
    std::string t = tag;
    return last.size() >= t.size() && upperCase(last.substr(last.size() - t.size())) == t;
  };
  // A last record cut short is closed first, so that the new one does not run into it.
  return endsWith("<EOR>") || endsWith("<EOH>") ? "" : "<EOR>\r\n";
}

CompanionFile readCompanion(const std::filesystem::path& path) {
  CompanionFile file;
  RecordReader in = openForReading(path);
  if (!in.isOpen()) return file;
  file.exists = true;
  AdifReader reader(in);
  AdifRecord adif;
  CompanionRecord record;
  while (reader.next(adif)) {
    if (takeRecord(adif, record))
      file.records.push_back(record);
    else
      ++file.damaged;
  }
  // A read error ends the loop like the end of the file would; counting it as damage keeps the two
  // apart.
  if (in.failed()) ++file.damaged;
  return file;
}

CompanionIndex::CompanionIndex(CompanionFile file) : records_(std::move(file.records)) {
  // Only the records were moved out of `file`, so its damaged count still stands.
  total_ = records_.size() + file.damaged;
  digests_ = digestsOf(records_);
  for (size_t i = 0; i < records_.size(); ++i) byPlace_[records_[i].record].push_back(i);
}

// Each place answers once: after a match, asking for it again gives nullptr. The pointer leads
// into records_ and so depends on this index staying alive.
const ContactFields* CompanionIndex::fieldsFor(size_t place, const LogRecord& record) {
  auto found = byPlace_.find(place);
  if (found == byPlace_.end()) return nullptr;
  const std::vector<size_t>& candidates = found->second;
  const std::string digest = contactDigest(record);
  const bool digestInFile = digests_.count(digest) > 0;
  for (auto i = candidates.rbegin(); i != candidates.rend(); ++i) {
    if (!belongs(records_[*i], record, digest, digestInFile)) continue;
    // The others at this place are earlier versions: matched, not strays.
    for (size_t other : candidates)
      if (belongs(records_[other], record, digest, digestInFile)) ++used_;
    // Taken before the erase, which destroys `candidates` and what `i` points to.
    const ContactFields* fields = &records_[*i].fields;
    byPlace_.erase(found);  // the data file has one record at each place
    return fields;
  }
  return nullptr;
}

std::vector<ContactFields> pendingFields(const std::vector<LogRecord>& pending, const CompanionFile& file) {
  std::vector<ContactFields> fields(pending.size());
  std::vector<bool> taken(file.records.size(), false);
  std::vector<bool> found(pending.size(), false);
  const std::unordered_set<std::string> digests = digestsOf(file.records);
  std::vector<std::string> digest(pending.size());
  for (size_t i = 0; i < pending.size(); ++i) digest[i] = contactDigest(pending[i]);
  auto belongsTo = [&](size_t k, size_t i) {
    return belongs(file.records[k], pending[i], digest[i], digests.count(digest[i]) > 0);
  };
  // This pass finishes for all entries before the next begins, so a moved entry cannot take a
  // record that another holds at its own place. `taken` lets each record serve one entry only.
  for (size_t i = 0; i < pending.size(); ++i)
    for (size_t k = file.records.size(); k-- > 0;)
      if (!taken[k] && file.records[k].record == i + 1 && belongsTo(k, i)) {
        fields[i] = file.records[k].fields;
        taken[k] = found[i] = true;
        break;
      }
  // Entries whose place moved (temp.dat rewritten by hand): the same contact named elsewhere.
  for (size_t i = 0; i < pending.size(); ++i) {
    // With the first of two entries deleted by hand, the second now stands at place 1, where the
    // record names the deleted one; its own, still numbered 2, is found here.
    if (found[i]) continue;
    for (size_t k = 0; k < file.records.size(); ++k)
      if (!taken[k] && belongsTo(k, i)) {
        fields[i] = file.records[k].fields;
        taken[k] = true;
        break;
      }
  }
  return fields;
}

std::string pendingCompanionText(const std::vector<LogRecord>& pending, const std::vector<ContactFields>& fields,
                                 size_t from) {
  std::string records;
  // Places are renumbered for the shortened file: with `from` 2 and five entries, the last three
  // become 1 to 3. An entry without fields still uses up its number.
  for (size_t i = from; i < pending.size() && i < fields.size(); ++i)
    records += companionRecordText(i - from + 1, pending[i], fields[i]);
  return records.empty() ? records : companionHeaderText("temp.dat") + records;
}

std::string adifFrequency(int64_t hertz) {
  // Adding 1000000 and cutting the leading 1 keeps the zeros after the point: 7030000 gives
  // "7.030000", trimmed to "7.030"; 14025500 gives "14.0255". Meant for hertz above zero, as the
  // caller here ensures.
  std::string digits = std::to_string(hertz / 1000000) + "." + std::to_string(1000000 + hertz % 1000000).substr(1);
  // At least the kilohertz; no trailing zeros beyond them.
  while (digits.size() > digits.find('.') + 4 && digits.back() == '0') digits.pop_back();
  return digits;
}

ContactFields capturedFields(const RadioReading& reading, const std::string& myCall) {
  ContactFields fields;
  bool answering = reading.problem.empty();
  if (answering) {
    std::string band = reading.band;
    // The rig's own band comes first; the frequency decides only when it names none. If neither
    // gives one, BAND is left out, which is what lets the entry form offer F11.
    if (band.empty() && reading.frequencyHz > 0) band = bandForFrequency(reading.frequencyHz);
    if (!band.empty()) fields.emplace_back("BAND", band);
    if (reading.frequencyHz > 0) fields.emplace_back("FREQ", adifFrequency(reading.frequencyHz));
  }
  // MODE is always set, so a captured contact always gets a companion record, even when the
  // reading has a problem.
  fields.emplace_back("MODE", answering && !reading.mode.empty() ? reading.mode : "CW");
  std::string call = myCall;
  while (!call.empty() && call.back() == ' ') call.pop_back();
  while (!call.empty() && call.front() == ' ') call.erase(0, 1);
  if (!call.empty()) fields.emplace_back("STATION_CALLSIGN", call);
  return fields;
}

}  // namespace tavrin
