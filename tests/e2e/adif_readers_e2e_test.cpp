// The real program's export read by two readers that count a field's length
// differently: the project's own (bytes) and the npm package adif-parser-ts
// under node (characters of the text decoded as UTF-8).  They read the same
// records only when every field is ASCII, which the export makes sure of.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "log/adif_file.h"
#include "log/companion_file.h"
#include "support/sim_station.h"

namespace tavrin::testing {
namespace {

using Records = std::vector<std::map<std::string, std::string>>;

const std::string kHeader = "CALL\r\nNAME\r\nCITY\r\nSTATE\r\nDATE\r\nTIME\r\nREPORT\r\nNOTES\r\n";

std::string run(const std::string& command, int& status) {
  std::string output;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    status = -1;
    return output;
  }
  char block[4096];
  size_t got;
  while ((got = std::fread(block, 1, sizeof block, pipe)) > 0) output.append(block, got);
  int result = pclose(pipe);
  status = WIFEXITED(result) ? WEXITSTATUS(result) : -1;
  return output;
}

// Why the npm reader cannot be used here; "" when it can.
std::string npmReaderMissing() {
  int status = 0;
  run("node --version >/dev/null 2>&1", status);
  if (status != 0) return "node is not installed";
  if (!std::filesystem::exists(std::filesystem::path(TAVRIN_NODE_MODULES) / "adif-parser-ts" / "package.json"))
    return std::string("adif-parser-ts is not installed in ") + TAVRIN_NODE_MODULES + " (make test installs it with npm)";
  return "";
}

// The records as adif-parser-ts reads the file: one line a field, "index TAB
// NAME TAB value" with line breaks in values written as \r and \n.
Records readWithNpmParser(const std::filesystem::path& file) {
  // The script goes in a file beside the export: no shell quoting to get wrong.
  const std::string script = R"(const {AdifParser} = require('adif-parser-ts');
const text = require('fs').readFileSync(process.argv[2], 'utf8');
const records = AdifParser.parseAdi(text).records || [];
records.forEach((r, i) => {
  for (const k of Object.keys(r))
    console.log(i + '\t' + k.toUpperCase() + '\t' + r[k].replace(/\r/g, '\\r').replace(/\n/g, '\\n'));
});
console.log('COUNT\t' + records.length);
)";
  std::filesystem::path scriptFile = file.parent_path() / "read_adif.js";
  if (std::FILE* out = std::fopen(scriptFile.c_str(), "wb")) {
    std::fwrite(script.data(), 1, script.size(), out);
    std::fclose(out);
  }
  int status = 0;
  std::string output = run("NODE_PATH='" + std::string(TAVRIN_NODE_MODULES) + "' node '" + scriptFile.string() +
                               "' '" + file.string() + "' 2>&1",
                           status);
  EXPECT_EQ(status, 0) << output;
  Records records;
  size_t at = 0;
  while (at < output.size()) {
    size_t end = output.find('\n', at);
    std::string line = output.substr(at, end - at);
    at = end == std::string::npos ? output.size() : end + 1;
    size_t tab = line.find('\t'), second = line.find('\t', tab + 1);
    if (line.compare(0, 6, "COUNT\t") == 0) {
      records.resize(std::stoul(line.substr(6)));
      continue;
    }
    if (tab == std::string::npos || second == std::string::npos) continue;
    size_t index = std::stoul(line.substr(0, tab));
    if (records.size() <= index) records.resize(index + 1);
    std::string value;
    for (size_t i = second + 1; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'r' || line[i + 1] == 'n')) {
        value += line[++i] == 'r' ? '\r' : '\n';
      } else {
        value += line[i];
      }
    }
    records[index][line.substr(tab + 1, second - tab - 1)] = value;
  }
  return records;
}

Records readWithOwnReader(const std::filesystem::path& file) {
  RecordReader in = openForReading(file);
  AdifReader reader(in);
  Records records;
  AdifRecord record;
  while (reader.next(record)) {
    EXPECT_EQ(record.problem, "");
    records.emplace_back(record.fields.begin(), record.fields.end());
  }
  return records;
}

TEST(AdifReadersEndToEnd, ACharacterCountingAndAByteCountingReaderReadTheSameExport) {
  if (std::string missing = npmReaderMissing(); !missing.empty()) GTEST_SKIP() << missing;
  TempFolder station;
  // Text beyond ASCII in log.dat (another program wrote it) and in log.more
  // (an import kept it), a comment with a line break, and plain contacts after them.
  station.write("log.dat", kHeader +
                               "DL1XYZ\r\nJ\xC3\x96RG\r\nM\xC3\x9CNCHEN\r\nGERMANY\r\n12-01-26\r\n12:00\r\n599\r\n"
                               "CAF\xC3\x89 \xE2\x98\x95 73\r\n"
                               "K1ABC\r\nANN\r\nBOSTON\r\nMA\r\n12-02-26\r\n13:00\r\n579\r\n?\r\n"
                               "W2XYZ\r\nBOB\r\nALBANY\r\nNY\r\n12-03-26\r\n14:00\r\n559\r\nLAST\r\n");
  station.write("log.more", companionHeaderText("log.dat") +
                                companionRecordText(3, {"K1ABC", "ANN", "BOSTON", "MA", "12-02-26", "13:00", "579", "?"},
                                                    {{"BAND", "20M"},
                                                     {"MODE", "CW"},
                                                     {"ADDRESS", "Stra\xC3\x9F" "e 1\r\nZ\xC3\xBCrich"},
                                                     {"GRIDSQUARE", "FN42"}}));
  int status = 0;
  std::string output =
      run("cd '" + station.path().string() + "' && '" + TAVRIN_BINARY + "' --export-adif 2>&1", status);
  ASSERT_EQ(status, 0) << output;
  EXPECT_EQ(output,
            "Wrote 3 contacts to log.adi; 2 contacts have no band: upload services will refuse them; "
            "4 fields written in plain ASCII letters\n");

  std::filesystem::path file = station.path() / "log.adi";
  Records own = readWithOwnReader(file);
  Records npm = readWithNpmParser(file);
  ASSERT_EQ(own.size(), 3u);
  EXPECT_EQ(npm, own);
  EXPECT_EQ(own[0]["COMMENT"], "CAFE ? 73");
  EXPECT_EQ(own[1]["ADDRESS"], "Strasse 1\r\nZurich");
  EXPECT_EQ(own[2]["COMMENT"], "LAST");
}

// The fault the ASCII export mends, shown with the same two readers: a field
// of UTF-8 text whose length counts bytes makes the character-counting reader
// run past the field and swallow the next record.
TEST(AdifReadersEndToEnd, ByteCountedUtf8IsWhatSplitsTheReaders) {
  if (std::string missing = npmReaderMissing(); !missing.empty()) GTEST_SKIP() << missing;
  TempFolder folder;
  folder.write("utf8.adi", "<EOH>\r\n" + adifField("CALL", "W1AW") + " " + adifField("COMMENT", "CAF\xC3\x89 \xE2\x98\x95 73") +
                               " <EOR>\r\n" + adifField("CALL", "K1ABC") + " <EOR>\r\n");
  EXPECT_EQ(readWithOwnReader(folder.path() / "utf8.adi").size(), 2u);
  EXPECT_EQ(readWithNpmParser(folder.path() / "utf8.adi").size(), 1u);
}

}  // namespace
}  // namespace tavrin::testing
