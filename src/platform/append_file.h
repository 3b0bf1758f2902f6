// Opening a file the monitor writes its findings to, and writing to it whole.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantor::platform {

// The reason an open gives when another program holds the file open and lets no one else write to it: a
// spreadsheet program on Windows (a sharing violation), a lease or a busy file elsewhere. The writer may
// try again later; compare the pointer.
extern const char kHeldByAnotherProgram[];

// Opens path for appending (O_APPEND, close-on-exec), creating it when absent; *created tells whether this
// call made it. In a folder others can write to, a link or a FIFO at the name would send the text elsewhere
// or stop the monitor for good, so a symbolic link or anything else that is not a regular file is refused
// without waiting; so is a file another user left there (see LeftByAnotherUser). Returns the descriptor,
// or -1 with *why saying the reason.
int OpenForAppending(const char* path, bool* created, const char** why);

// Opens path for writing from its start (close-on-exec): a new file, or an existing regular one emptied.
// Refuses what OpenForAppending refuses, for the same reasons. Returns the descriptor, or -1 with *why.
int OpenForReplacing(const char* path, const char** why);

// Opens path for writing from its start as OpenForReplacing does, but leaves an existing file as it is
// (*created tells whether this call made it): the caller empties it (CutFile) once nothing can refuse the
// run any more, so that a run refused later leaves the player's file untouched.
int OpenForWriting(const char* path, bool* created, const char** why);

// Makes the open file at fd size bytes long, taking back what lies beyond (the part of a line or a record
// a full disk cut short). Every descriptor OpenForAppending, OpenForReplacing and OpenForWriting give can
// do it. False with errno set.
bool CutFile(int fd, int64_t size);

// Writes all of data, carrying on after interruptions and short writes. False on an error (errno says it).
bool WriteAll(int fd, const char* data, size_t size);

// The same, saying in *written how many bytes reached the file before an error.
bool WriteAll(int fd, const char* data, size_t size, size_t* written);

// The folder path names its file in: the part before the last slash ("/" for a file in the root), "."
// when there is none.
std::string FolderOf(std::string_view path);

// Whether an existing file is one another user put in a shared folder for the monitor to write into: in
// a folder everyone may write to and whose sticky bit keeps each file to its owner (/tmp), a file that
// belongs neither to this user (the effective uid) nor to the folder's owner. The kernel refuses such a
// file to an open that may create (fs.protected_regular); the monitor refuses it however it opens it.
bool LeftByAnotherUser(const struct stat& file, const struct stat& folder);

}  // namespace vantor::platform
