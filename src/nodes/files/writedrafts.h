#pragma once

#include <QString>

// Write File writes a new content to a hidden draft beside the file and then
// renames it over the file. A process that ends between the two (killed, or
// ended by the quit's deadline) would leave the draft behind in the user's
// folder: so each draft is noted in the data folder while it exists, and the
// next start removes the drafts still noted. The data folder is held by one
// process at a time, so every note found at start is of a process that is gone.
namespace WriteDrafts {

// Where the notes lie: "drafts" in the application's data folder.
QString notesFolder();

// A draft noted for as long as the note lives: made before the draft is
// created, gone once the write has ended either way (the draft renamed or
// removed). A note that cannot be written leaves the write as it was.
class Note {
public:
    explicit Note(const QString& draftPath, const QString& folder = notesFolder());
    ~Note();
    Note(const Note&) = delete;
    Note& operator=(const Note&) = delete;

private:
    QString m_notePath;
};

// Removes every noted draft that is still there, and the notes. Only a hidden
// regular file named as Write File names its drafts is removed; a link is
// removed as a link, never followed. Gives how many drafts went.
int removeLeftovers(const QString& folder = notesFolder());

}  // namespace WriteDrafts
