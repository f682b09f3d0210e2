#pragma once
// The temporary files a replacement leaves when it stops between writing
// its new file and renaming it into place (a crash, a kill, the power):
// "<name>.new" beside each file of the station folder that the program
// replaces.  None of them is ever needed to recover: the rename is the
// moment a replacement happens, and until then the old file stands whole
// (an interrupted move is recovered from its note, temp.dat.moving, never
// from the note's own temporary).

#include <filesystem>
#include <string>
#include <vector>

namespace tavrin {

class FileCalls;

// The names of the temporaries, as the writers make them.
std::vector<std::string> leftoverNames();

// Removes the temporaries found in `folder` that are the program's own:
// plain files (not links, folders or devices) of this user, by the names
// above.  They are removed while log.dat's lock is held, so that no writer
// beside this program is between its write and its rename; when another
// holds the lock they stay for the next time.  How many were removed.
int removeLeftovers(const std::filesystem::path& folder, FileCalls& files);

}  // namespace tavrin
