// Named shared memory (CreateFileMappingW / OpenFileMappingW, MapViewOfFile, FlushViewOfFile,
// UnmapViewOfFile) between the threads and processes of one machine.
//
// A section is a file under the machine's objects/ folder (namedObjectPath(name, ".shm"):
// "Global\x" machine-wide in objects/system, where only the system writes; other names in the
// account's folder, per session), opened by the shared-folder rule (sharedfolder.h). Every open handle holds a shared
// flock on the file, so the section exists while some handle is open, as a paging-file section does: the creator that
// finds no other holder starts it afresh, zero-filled to its size; an open that finds no holder reports that the
// section does not exist. The file is made readable and writable by its owner only: another account can neither read
// nor claim a section.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace platform {

class SharedSection {
 public:
  // OpenFileMappingW: the section of that name when some handle holds it, else null.
  static std::unique_ptr<SharedSection> open(const std::string& name);
  // CreateFileMappingW (read-write): opens the section, or makes it with size zero bytes when no
  // handle holds it. *existed tells which. Null when the object file cannot be made.
  static std::unique_ptr<SharedSection> create(const std::string& name, size_t size, bool* existed = nullptr);
  // Closing the handle (CloseHandle); a mapped view stays valid until it is unmapped.
  ~SharedSection();
  SharedSection(const SharedSection&) = delete;
  SharedSection& operator=(const SharedSection&) = delete;

  size_t size() const { return size_; }
  const std::string& path() const { return path_; }

  // MapViewOfFile of the whole section, read-write; null on failure.
  void* map();
  // UnmapViewOfFile of a view from map().
  bool unmap(void* view);
  // FlushViewOfFile of bytes from the start of a view.
  bool flush(void* view, size_t bytes);

 private:
  SharedSection(int fd, size_t size, std::string path) : fd_(fd), size_(size), path_(std::move(path)) {}
  int fd_;
  size_t size_;
  std::string path_;
};

}  // namespace platform
