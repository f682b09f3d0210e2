// The log and pending record reader on arbitrary bytes.  Besides not
// crashing or hanging:
// - the buffered reader, which takes plain lines straight from its buffer,
//   must give the records the stream reader gives by applying the field rules
//   one byte at a time, whatever the buffer's size;
// - every record it reads must survive being written and read again: what
//   appendLogRecord writes reads back as storableRecord says.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "log/log_file.h"

using tavrin::LogRecord;

namespace {

std::FILE* openBytes(const uint8_t* data, size_t size) {
  std::FILE* file = fmemopen(size ? const_cast<uint8_t*>(data) : nullptr, size ? size : 1, "rb");
  if (file && size == 0) std::fgetc(file);  // an empty stream
  return file;
}

std::vector<LogRecord> bufferedRecords(const uint8_t* data, size_t size, size_t blockSize) {
  std::vector<LogRecord> records;
  std::FILE* in = openBytes(data, size);
  if (!in) std::abort();
  tavrin::RecordReader reader(in, blockSize);
  tavrin::LogRecordView view;
  while (tavrin::hasDataLeft(reader)) {
    reader.readRecord(view);
    records.push_back(view.toRecord());
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::FILE* stream = openBytes(bytes.data(), size);
  if (!stream) return 0;
  std::vector<LogRecord> records;
  while (tavrin::hasDataLeft(stream)) records.push_back(tavrin::readLogRecord(stream));
  std::fclose(stream);

  for (size_t blockSize : {size_t{1}, size_t{7}, size_t{64}, size_t{4096}})
    if (bufferedRecords(bytes.data(), size, blockSize) != records) std::abort();

  char* written = nullptr;
  size_t writtenSize = 0;
  std::FILE* out = open_memstream(&written, &writtenSize);
  if (!out) return 0;
  for (const LogRecord& r : records)
    if (!tavrin::appendLogRecord(out, r)) std::abort();
  std::fclose(out);

  std::FILE* again = openBytes(reinterpret_cast<const uint8_t*>(written), writtenSize);
  tavrin::RecordReader reader(again);
  for (const LogRecord& r : records) {
    if (!tavrin::hasDataLeft(reader)) std::abort();
    if (!(tavrin::readLogRecord(reader) == tavrin::storableRecord(r))) std::abort();
  }
  if (tavrin::hasDataLeft(reader)) std::abort();
  std::free(written);
  return 0;
}
