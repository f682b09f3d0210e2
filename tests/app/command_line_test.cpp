#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin {
namespace {

TEST(CommandLine, WordsThatAnswerAndEnd) {
  struct Case {
    std::vector<std::string> words;
    bool answers;
    int status;
    std::string outputStart;
  };
  const Case cases[] = {
      {{"--help"}, true, 0, "Usage: tavrin"},
      {{"-h"}, true, 0, "Usage: tavrin"},
      {{"--version"}, true, 0, std::string("tavrin ") + TAVRIN_VERSION + "\n"},
      {{}, false, 0, ""},
      {{"AUTO"}, false, 0, ""},
      {{"--help", "more"}, false, 0, ""},
  };
  for (const Case& c : cases) {
    std::optional<CommandLineAnswer> answer = answerCommandLine(c.words);
    ASSERT_EQ(answer.has_value(), c.answers) << ::testing::PrintToString(c.words);
    if (!answer) continue;
    EXPECT_EQ(answer->status, c.status);
    EXPECT_EQ(answer->output.rfind(c.outputStart, 0), 0u) << answer->output;
    EXPECT_EQ(answer->error, "");
  }
}

TEST(CommandLine, HelpListsTheWordsAndTheEnvironment) {
  std::string help = usageText();
  for (const char* word : {"AUTO", "--help", "--version", "Environment:", "TAVRIN_"})
    EXPECT_NE(help.find(word), std::string::npos) << word;
}

}  // namespace
}  // namespace tavrin
