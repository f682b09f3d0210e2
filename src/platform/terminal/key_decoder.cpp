#include "platform/terminal/key_decoder.h"

#include <cctype>

#include "platform/terminal/console.h"

namespace tavrin {

namespace {

constexpr char ESC = '\x1b';

bool isCsiParameter(unsigned char b) { return b >= 0x30 && b <= 0x3F; }
bool isCsiIntermediate(unsigned char b) { return b >= 0x20 && b <= 0x2F; }
bool isCsiFinal(unsigned char b) { return b >= 0x40 && b <= 0x7E; }

std::vector<KeySequence> makeBuiltInSequences() {
  std::vector<KeySequence> t;
  auto add = [&](const std::string& bytes, int scanCode) { t.push_back({bytes, extendedKey(scanCode)}); };
  // Cursor keys, normal and application mode.
  for (const char* intro : {"\x1b[", "\x1bO"}) {
    std::string i = intro;
    add(i + "A", scan::UP);
    add(i + "B", scan::DOWN);
    add(i + "C", scan::RIGHT);
    add(i + "D", scan::LEFT);
    add(i + "H", scan::HOME);
    add(i + "F", scan::END);
    add(i + "P", scan::F1);
    add(i + "Q", scan::F2);
    add(i + "R", scan::F3);
    add(i + "S", scan::F4);
  }
  // The editing block (vt220, xterm; rxvt's Home/End as 7 and 8).
  add("\x1b[1~", scan::HOME);
  add("\x1b[7~", scan::HOME);
  add("\x1b[4~", scan::END);
  add("\x1b[8~", scan::END);
  add("\x1b[2~", scan::INS);
  add("\x1b[3~", scan::DEL);
  add("\x1b[5~", scan::PGUP);
  add("\x1b[6~", scan::PGDN);
  // Function keys in the vt220 numbering.
  add("\x1b[11~", scan::F1);
  add("\x1b[12~", scan::F2);
  add("\x1b[13~", scan::F3);
  add("\x1b[14~", scan::F4);
  add("\x1b[15~", scan::F5);
  add("\x1b[17~", scan::F6);
  add("\x1b[18~", scan::F7);
  add("\x1b[19~", scan::F8);
  add("\x1b[20~", scan::F9);
  add("\x1b[21~", scan::F10);
  add("\x1b[23~", scan::F11);
  add("\x1b[24~", scan::F12);
  // The Linux console's F1 to F5.
  add("\x1b[[A", scan::F1);
  add("\x1b[[B", scan::F2);
  add("\x1b[[C", scan::F3);
  add("\x1b[[D", scan::F4);
  add("\x1b[[E", scan::F5);
  // The keypad's Enter in application mode.
  t.push_back({"\x1bOM", "\r"});
  return t;
}

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

std::string keyOfByte(unsigned char byte) {
  if (byte == 0) return "";  // a lone NUL would read as half an extended key
  if (byte == 8 || byte == 127) return "\x08";
  if (byte == 10 || byte == 13) return "\r";
  if (byte < 128) return std::string(1, static_cast<char>(byte));
  return "";
}

const std::vector<KeySequence>& KeyDecoder::builtInSequences() {
  static const std::vector<KeySequence> table = makeBuiltInSequences();
  return table;
}

KeyDecoder::KeyDecoder(std::vector<KeySequence> extra, int64_t escapeDelayMicros)
    : escapeDelay_(escapeDelayMicros) {
  for (KeySequence& sequence : extra)
    if (sequence.bytes.size() >= 2 && sequence.bytes[0] == ESC && !sequence.key.empty())
      table_.push_back(std::move(sequence));
  for (const KeySequence& sequence : builtInSequences()) {
    bool known = false;
    for (const KeySequence& have : table_) known = known || have.bytes == sequence.bytes;
    if (!known) table_.push_back(sequence);
  }
}

void KeyDecoder::feed(std::string_view bytes, int64_t nowMicros) {
  if (bytes.empty()) return;
  if (pending_.empty()) pendingSince_ = nowMicros;
  pending_.append(bytes);
  lastFeed_ = nowMicros;
}

KeyDecoder::Match KeyDecoder::matchEscape(std::string_view input, size_t& length,
                                          std::string& key) const {
  if (input.size() == 1) return Match::INCOMPLETE;
  // The terminal's and the built-in sequences, longest first; a sequence that
  // the input so far only begins still needs its remaining bytes.
  const KeySequence* best = nullptr;
  for (const KeySequence& sequence : table_) {
    if (sequence.bytes.size() > input.size() && startsWith(sequence.bytes, input))
      return Match::INCOMPLETE;
    if (startsWith(input, sequence.bytes) && (!best || sequence.bytes.size() > best->bytes.size()))
      best = &sequence;
  }
  if (best) {
    length = best->bytes.size();
    key = best->key;
    return Match::KEY;
  }
  char intro = input[1];
  if (intro != '[' && intro != 'O') return Match::NONE;  // ESC, then an ordinary key
  // CSI: parameters, intermediates, a final byte.  SS3: optional modifier digits, a final byte.
  size_t i = 2;
  size_t parametersEnd;
  if (intro == '[') {
    while (i < input.size() && isCsiParameter(static_cast<unsigned char>(input[i]))) ++i;
    parametersEnd = i;
    while (i < input.size() && isCsiIntermediate(static_cast<unsigned char>(input[i]))) ++i;
  } else {
    while (i < input.size() && (std::isdigit(static_cast<unsigned char>(input[i])) || input[i] == ';')) ++i;
    parametersEnd = i;
  }
  if (i == input.size()) return Match::INCOMPLETE;
  if (!isCsiFinal(static_cast<unsigned char>(input[i]))) {
    // Broken off by some other byte: drop what came of the sequence.
    length = i;
    return Match::SWALLOW;
  }
  length = i + 1;
  // The key without its modifiers: "ESC[1;5A" is Up, "ESC[15;2~" is F5.
  std::string parameters(input.substr(2, parametersEnd - 2));
  std::string rest(input.substr(parametersEnd, i + 1 - parametersEnd));
  if (size_t semicolon = parameters.find(';'); semicolon != std::string::npos)
    parameters.erase(semicolon);
  if (intro == 'O' || (parameters == "1" && rest != "~")) parameters.clear();
  std::string plain = std::string(1, ESC) + intro + parameters + rest;
  for (const KeySequence& sequence : table_) {
    if (sequence.bytes == plain) {
      key = sequence.key;
      return Match::KEY;
    }
  }
  return Match::SWALLOW;
}

std::vector<std::string> KeyDecoder::takeKeys(int64_t nowMicros) {
  std::vector<std::string> keys;
  size_t at = 0;
  while (at < pending_.size()) {
    std::string_view input = std::string_view(pending_).substr(at);
    if (input[0] != ESC) {
      std::string key = keyOfByte(static_cast<unsigned char>(input[0]));
      if (!key.empty()) keys.push_back(key);
      ++at;
      continue;
    }
    size_t length = 1;
    std::string key;
    Match match = matchEscape(input, length, key);
    if (match == Match::INCOMPLETE) {
      if (nowMicros - pendingSince_ < escapeDelay_) break;
      // Nothing more came in time: a lone ESC is the Escape key; the start of
      // a sequence that never finished is dropped.
      if (input.size() == 1 || (input[1] != '[' && input[1] != 'O')) {
        keys.push_back(std::string(1, ESC));
        ++at;
      } else {
        at = pending_.size();
      }
      continue;
    }
    if (match == Match::KEY) keys.push_back(key);
    if (match == Match::NONE) {
      keys.push_back(std::string(1, ESC));
      length = 1;
    }
    at += length;
  }
  if (at > 0) {
    pending_.erase(0, at);
    // What is left came in no later than the latest bytes; counting its
    // delay from them errs on the side of waiting for the rest.
    pendingSince_ = lastFeed_;
  }
  return keys;
}

int64_t KeyDecoder::pendingDeadline() const {
  return pending_.empty() ? -1 : pendingSince_ + escapeDelay_;
}

}  // namespace tavrin
