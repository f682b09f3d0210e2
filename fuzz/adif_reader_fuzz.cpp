// The ADIF reader on arbitrary bytes.  Besides not crashing or hanging:
// - it reads the same records, faults and all, whatever the size of the
//   record reader's buffer;
// - a contact it takes, written as ADIF again and read back, is the contact
//   it was once the mapping has settled (Hawaii's HI becomes the log's HW);
// - every value cleaned for log.dat holds no control byte, nothing beyond
//   ASCII and no blank at its ends, and a contact written with all its
//   fields kept beside the log is one whole record of ASCII.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "log/adif_file.h"
#include "log/ascii_text.h"
#include "log/companion_file.h"

namespace {

std::FILE* openBytes(const std::string& bytes) {
  std::FILE* file = fmemopen(bytes.empty() ? nullptr : const_cast<char*>(bytes.data()), bytes.empty() ? 1 : bytes.size(), "rb");
  if (file && bytes.empty()) std::fgetc(file);  // an empty stream
  return file;
}

std::vector<tavrin::AdifRecord> readAll(const std::string& bytes, size_t blockSize) {
  std::FILE* file = openBytes(bytes);
  if (!file) std::abort();
  tavrin::RecordReader source(file, blockSize);
  tavrin::AdifReader reader(source);
  std::vector<tavrin::AdifRecord> records;
  tavrin::AdifRecord record;
  while (reader.next(record)) records.push_back(record);
  return records;
}

bool same(const tavrin::AdifRecord& a, const tavrin::AdifRecord& b) {
  return a.fields == b.fields && a.problem == b.problem && a.number == b.number && a.repeatedFields == b.repeatedFields;
}

tavrin::LogRecord throughAdif(const tavrin::LogRecord& record) {
  std::vector<tavrin::AdifRecord> again = readAll(tavrin::adifRecordText(record), 4096);
  if (again.size() != 1) std::abort();
  tavrin::AdifContact contact = tavrin::logRecordFromAdif(again[0]);
  if (!contact.problem.empty() || contact.droppedFields != 0) std::abort();
  return contact.record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<tavrin::AdifRecord> records = readAll(bytes, tavrin::RecordReader::kDefaultBlock);
  for (size_t blockSize : {size_t{1}, size_t{7}, size_t{64}}) {
    std::vector<tavrin::AdifRecord> other = readAll(bytes, blockSize);
    if (other.size() != records.size()) std::abort();
    for (size_t i = 0; i < records.size(); ++i)
      if (!same(other[i], records[i])) std::abort();
  }
  for (const tavrin::AdifRecord& record : records) {
    for (const auto& field : record.fields) {
      std::string clean = tavrin::loggableText(field.second);
      for (char c : clean)
        if (static_cast<unsigned char>(c) < 32 || static_cast<unsigned char>(c) >= 127) std::abort();
      if (!clean.empty() && (clean.front() == ' ' || clean.back() == ' ')) std::abort();
    }
    tavrin::AdifContact contact = tavrin::logRecordFromAdif(record);
    if (!contact.problem.empty()) continue;
    tavrin::ContactFields kept{{tavrin::kImportedMark, "ADIF"}};
    kept.insert(kept.end(), record.fields.begin(), record.fields.end());
    std::string written = tavrin::adifRecordText(tavrin::storableRecord(contact.record), &kept, nullptr);
    for (char c : written)
      if (static_cast<unsigned char>(c) >= 128) std::abort();
    std::vector<tavrin::AdifRecord> back = readAll(written, 4096);
    if (back.size() != 1 || !back[0].problem.empty()) std::abort();
    tavrin::LogRecord settled = throughAdif(contact.record);
    if (!(throughAdif(settled) == settled)) std::abort();
  }
  return 0;
}
