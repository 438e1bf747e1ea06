// Files the run is still making, each by its folder (an open descriptor) and
// a short name in it: removed when the run ends before they are complete, by
// a failure or a signal; and whether the run's set is published, which a
// signal that ends the run then no longer undoes. Room for the three bulletin files and the web
// copy's page and picture; the slot is -1 when there is none left or the
// name is too long.
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr int kMaxUnfinishedFiles = 5;
inline constexpr std::size_t kMaxUnfinishedName = 63;
int NoteUnfinishedFile(int folderFd, std::string_view name);
// The file is complete (or gone): it is left alone from now on.
void ForgetUnfinishedFile(int slot);
// Removes every file still noted as unfinished; async-signal-safe.
void RemoveUnfinishedFiles();
// The run's set is published: its last rename has gone through, and a
// signal that ends the run from now on ends it as a success. Both
// async-signal-safe.
void NoteSetPublished();
bool SetPublished();
