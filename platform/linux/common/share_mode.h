#pragma once
// Win32's share modes among the stand-in's own opens of a file, in this process and in
// others: each open's access (read, write, delete) and the access it does not share,
// held as shared open-file-description locks (F_OFD_SETLK) on bytes far past any data,
// which need only read access, end with the descriptor and bind every other descriptor
// of the file. An open
// is refused when it asks for access an earlier open does not share, or shares less than
// an earlier open has, whatever the order the two were made in.
namespace standin {

enum ShareRight : unsigned { kShareRead = 1, kShareWrite = 2, kShareDelete = 4 };
inline constexpr unsigned kShareAll = kShareRead | kShareWrite | kShareDelete;

// Takes the open's place on `fd` (a descriptor of its own, not a dup): false when the
// file's other opens refuse it, and then nothing is held.
bool TakeShareMode(int fd, unsigned access, unsigned share);
// Whether an operation that needs `access` for an instant (a rename or a removal needs
// delete) is allowed by the file's opens now; a path that cannot be opened has none.
bool OpensAllow(const char* path, unsigned access);

}  // namespace standin
