// The log and pending record reader on arbitrary bytes.  Besides not
// crashing or hanging, every record it reads must survive being written and
// read again: what appendLogRecord writes reads back as storableRecord says.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "log/log_file.h"

using tavrin::LogRecord;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::FILE* in = fmemopen(size ? bytes.data() : nullptr, size ? size : 1, "rb");
  if (!in) return 0;
  if (size == 0) std::fgetc(in);  // an empty stream
  std::vector<LogRecord> records;
  {
    tavrin::RecordReader reader(in);
    while (tavrin::hasDataLeft(reader)) records.push_back(tavrin::readLogRecord(reader));
  }

  char* written = nullptr;
  size_t writtenSize = 0;
  std::FILE* out = open_memstream(&written, &writtenSize);
  if (!out) return 0;
  for (const LogRecord& r : records)
    if (!tavrin::appendLogRecord(out, r)) std::abort();
  std::fclose(out);

  std::FILE* again = fmemopen(written, writtenSize ? writtenSize : 1, "rb");
  if (writtenSize == 0) std::fgetc(again);
  tavrin::RecordReader reader(again);
  for (const LogRecord& r : records) {
    if (!tavrin::hasDataLeft(reader)) std::abort();
    if (!(tavrin::readLogRecord(reader) == tavrin::storableRecord(r))) std::abort();
  }
  if (tavrin::hasDataLeft(reader)) std::abort();
  std::free(written);
  return 0;
}
