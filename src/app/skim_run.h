#pragma once
// tavrin --skim SOURCE [--skim-text]: the skimmer without the screen.  SOURCE
// is a sound file, `audio` (the sound card's default input) or audio:NAME.
// Every spot is printed on standard output as a DX-cluster line as it is
// made; with --skim-text each channel's copy too, one line an over with
// its frequency.  A file is read as fast as it can be and the run ends at
// its end; a live source runs until Ctrl-C.  The spotter is the station's
// call from cw.dat; the dial, TAVRIN_FREQ's; known calls, log.dat's and
// TAVRIN_SCP's; with TAVRIN_SPOTS the spot lines are served too.

#include <optional>
#include <string>
#include <vector>

namespace tavrin {

// The run's exit status when the words ask for it, or nothing when they do not.
std::optional<int> runSkimWords(const std::vector<std::string>& arguments);

}  // namespace tavrin
