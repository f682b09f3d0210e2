#include "app/command_line.h"

#include "platform/backend_selection.h"

namespace tavrin {

std::string usageText() {
  return "Usage: tavrin [AUTO]\n"
         "\n"
         "A keyboard-driven Morse (CW) station: keys the transmitter from typed text\n"
         "and stored messages, decodes received Morse and keeps a contact log.\n"
         "Run it in a station folder; it works with the files there:\n"
         "  cw.dat      station configuration (written by SAVE)\n"
         "  log.dat     contact log (created when missing)\n"
         "  temp.dat    contacts captured while operating, not yet completed\n"
         "  cwhelp.dat  help texts (the installed copy is used when absent)\n"
         "\n"
         "AUTO          repeat the CQ messages every 30 seconds until a key is pressed\n"
         "--help        this text;  --version  the version\n"
         "\n"
         "Environment:\n" +
         environmentHelp();
}

std::optional<CommandLineAnswer> answerCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h"))
    return CommandLineAnswer{0, usageText(), ""};
  if (arguments.size() == 1 && arguments[0] == "--version")
    return CommandLineAnswer{0, std::string("tavrin ") + TAVRIN_VERSION + "\n", ""};
  return std::nullopt;
}

}  // namespace tavrin
