// The help file reader: fields read one at a time from a stream, as the help
// viewer reads cwhelp.dat.  The stream reader and the buffered record reader
// follow the same rules, so they must give the same fields.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "log/log_file.h"

namespace {

std::FILE* openBytes(std::vector<uint8_t>& bytes) {
  std::FILE* file = fmemopen(bytes.empty() ? nullptr : bytes.data(), bytes.empty() ? 1 : bytes.size(), "rb");
  if (file && bytes.empty()) std::fgetc(file);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  std::FILE* stream = openBytes(bytes);
  if (!stream) return 0;
  std::vector<std::string> fields;
  // A topic search: the title, then every field up to "END".
  bool inTopic = false;
  while (tavrin::hasDataLeft(stream)) {
    std::string field = tavrin::readField(stream);
    if (!inTopic && field == "Quit") inTopic = true;
    else if (inTopic && field == "END") inTopic = false;
    fields.push_back(std::move(field));
  }
  std::fclose(stream);

  tavrin::RecordReader reader(openBytes(bytes));
  for (const std::string& expected : fields) {
    if (!tavrin::hasDataLeft(reader)) std::abort();
    if (tavrin::readField(reader) != expected) std::abort();
  }
  if (tavrin::hasDataLeft(reader)) std::abort();
  return 0;
}
