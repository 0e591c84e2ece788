#include "host/module_file.h"

#include <elf.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "host/output/input_file.h"

// The program's own ELF header, which the linker places at the start of its
// first segment.
extern "C" const ElfW(Ehdr) __ehdr_start;  // NOLINT(bugprone-reserved-identifier)

namespace host {
namespace {

// Whether the `count` entries of `size` bytes at `offset` lie within `file`.
bool Within(uint64_t offset, uint64_t count, uint64_t size, uint64_t file) {
  if (offset > file) return false;
  return count == 0 || (size != 0 && count <= (file - offset) / size);
}

bool ReadAt(int fd, void* into, size_t size, uint64_t offset) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

template <class T>
bool ReadTable(int fd, std::vector<T>& into, uint64_t offset, size_t count) {
  into.resize(count);
  return ReadAt(fd, into.data(), count * sizeof(T), offset);
}

// Zeroes what of [at, at + size) lies in [from, from + bytes).
void ZeroWithin(uint8_t* chunk, uint64_t at, size_t size, uint64_t from, uint64_t bytes) {
  for (uint64_t i = from; i < from + bytes; ++i)
    if (i >= at && i < at + size) chunk[i - at] = 0;
}

// CRC-32 of the file bytes of every loaded segment, in the order of the
// program headers, the digest's own bytes at `digest_at` counted as zeros,
// and so are the ELF header's fields that place the section headers: strip
// (a package's build strips its libraries) rewrites those and the sections
// outside the segments, never what the loader maps.
bool Digest(int fd, const std::vector<ElfW(Phdr)>& segments, uint64_t digest_at, uint32_t& digest) {
  uLong crc = crc32_z(0, nullptr, 0);
  std::vector<uint8_t> chunk(64 * 1024);
  for (const ElfW(Phdr) & segment : segments) {
    if (segment.p_type != PT_LOAD) continue;
    for (uint64_t done = 0; done < segment.p_filesz;) {
      const uint64_t at = segment.p_offset + done;
      const size_t size =
          static_cast<size_t>(std::min<uint64_t>(chunk.size(), segment.p_filesz - done));
      if (!ReadAt(fd, chunk.data(), size, at)) return false;
      ZeroWithin(chunk.data(), at, size, digest_at, kModuleDigestBytes);
      ZeroWithin(chunk.data(), at, size, offsetof(ElfW(Ehdr), e_shoff), sizeof(ElfW(Off)));
      ZeroWithin(
          chunk.data(), at, size, offsetof(ElfW(Ehdr), e_shnum),
          offsetof(ElfW(Ehdr), e_shstrndx) + sizeof(ElfW(Half)) - offsetof(ElfW(Ehdr), e_shnum));
      crc = crc32_z(crc, chunk.data(), size);
      done += size;
    }
  }
  digest = static_cast<uint32_t>(crc);
  return true;
}

enum class Mode { kCheck, kWrite };

std::string Check(const std::filesystem::path& path, std::string_view identity, Mode mode) {
  // A regular file only, opened without waiting: a FIFO is refused at once.
  struct stat st {};
  const UniqueFd fd = OpenInputFile(
      path, st, path.string(), mode == Mode::kWrite ? InputAccess::kReadWrite : InputAccess::kRead);
  const auto file = static_cast<uint64_t>(st.st_size);
  if (file == 0) return "is empty";

  ElfW(Ehdr) header{};
  const size_t head = file < sizeof header ? static_cast<size_t>(file) : sizeof header;
  if (file < SELFMAG || !ReadAt(fd.get(), &header, head, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
    return "is not a library";
  if (head < sizeof header) return "is cut short";
  if (header.e_ident[EI_CLASS] != __ehdr_start.e_ident[EI_CLASS] ||
      header.e_ident[EI_DATA] != __ehdr_start.e_ident[EI_DATA] ||
      header.e_machine != __ehdr_start.e_machine)
    return "is a library for another machine";
  if (header.e_type != ET_DYN) return "is not a shared library";
  if (header.e_ehsize != sizeof header || header.e_phentsize != sizeof(ElfW(Phdr)) ||
      (header.e_shnum != 0 && header.e_shentsize != sizeof(ElfW(Shdr))) || header.e_phnum == 0)
    return "is not a library";

  // Every table and every segment the loader maps lies within the file.
  constexpr char kCut[] = "is cut short";
  if (!Within(header.e_phoff, header.e_phnum, sizeof(ElfW(Phdr)), file) ||
      !Within(header.e_shoff, header.e_shnum, sizeof(ElfW(Shdr)), file))
    return kCut;
  std::vector<ElfW(Phdr)> segments;
  if (!ReadTable(fd.get(), segments, header.e_phoff, header.e_phnum)) return kCut;
  for (const ElfW(Phdr) & segment : segments)
    if (segment.p_type == PT_LOAD && !Within(segment.p_offset, segment.p_filesz, 1, file))
      return kCut;

  // The identity: the section of that name, found through the section
  // names.
  std::vector<ElfW(Shdr)> sections;
  if (!ReadTable(fd.get(), sections, header.e_shoff, header.e_shnum)) return kCut;
  for (const ElfW(Shdr) & section : sections)
    if (section.sh_type != SHT_NOBITS && !Within(section.sh_offset, section.sh_size, 1, file))
      return kCut;
  constexpr char kNoIdentity[] = "carries no module identity";
  if (header.e_shstrndx == SHN_UNDEF || header.e_shstrndx >= sections.size()) return kNoIdentity;
  const ElfW(Shdr)& names = sections[header.e_shstrndx];
  std::vector<char> name_table;
  if (!ReadTable(fd.get(), name_table, names.sh_offset, names.sh_size)) return kCut;
  name_table.push_back('\0');
  const ElfW(Shdr)* identity_section = nullptr;
  const ElfW(Shdr)* digest_section = nullptr;
  for (const ElfW(Shdr) & section : sections) {
    if (section.sh_name >= name_table.size() - 1) continue;
    const char* section_name = &name_table[section.sh_name];
    if (std::strcmp(section_name, kModuleIdentitySection) == 0) identity_section = &section;
    if (std::strcmp(section_name, kModuleDigestSection) == 0) digest_section = &section;
  }
  if (!identity_section) return kNoIdentity;
  if (mode == Mode::kCheck) {
    std::vector<char> found;
    if (identity_section->sh_size > 256 ||
        !ReadTable(fd.get(), found, identity_section->sh_offset, identity_section->sh_size))
      return kNoIdentity;
    if (std::string_view(found.data(), found.size()) != std::string(identity) + '\0')
      return "belongs to another build of the programs";
  }

  // The digest: what the loader maps, as the module was linked.
  if (!digest_section || digest_section->sh_type != SHT_PROGBITS ||
      digest_section->sh_size != kModuleDigestBytes)
    return "carries no digest of its contents";
  uint32_t digest = 0;
  if (!Digest(fd.get(), segments, digest_section->sh_offset, digest)) return kCut;
  uint8_t bytes[kModuleDigestBytes];
  for (size_t i = 0; i < kModuleDigestBytes; ++i)
    bytes[i] = static_cast<uint8_t>(digest >> (8 * i));
  if (mode == Mode::kWrite) {
    if (::pwrite(fd.get(), bytes, sizeof bytes, static_cast<off_t>(digest_section->sh_offset)) !=
        static_cast<ssize_t>(sizeof bytes))
      return std::string(": ") + std::strerror(errno);
    return {};
  }
  uint8_t stored[kModuleDigestBytes];
  if (!ReadAt(fd.get(), stored, sizeof stored, digest_section->sh_offset)) return kCut;
  if (std::memcmp(stored, bytes, sizeof bytes) != 0)
    return "is damaged: its contents do not match their digest";
  return {};
}

}  // namespace

namespace {

// What is wrong with the file, named, as the one error of both checks.
void Refuse(const std::filesystem::path& path, const std::string& wrong) {
  if (wrong.empty()) return;
  throw scaler::Error(scaler::ExitCode::kNoInput,
                      path.string() + (wrong[0] == ':' ? "" : " ") + wrong, path, 0);
}

}  // namespace

void CheckModuleFile(const std::filesystem::path& path, std::string_view identity) {
  Refuse(path, Check(path, identity, Mode::kCheck));
}

void WriteModuleDigest(const std::filesystem::path& path) {
  Refuse(path, Check(path, {}, Mode::kWrite));
}

}  // namespace host
