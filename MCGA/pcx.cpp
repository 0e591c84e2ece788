// The PCX loader: the file is read whole into a block of memory, its
// run-length-encoded pixels expanded into a surface, and its palette (the
// last 768 bytes, read again from the file) cut to six bits and loaded into
// the palette registers. Nothing of the header is looked at.
#include "MCGA/MCGA.h"
#include "platform/console.h"
#include "platform/dos_files.h"
#include "platform/heap.h"
#include "platform/runtime.h"

PCXPAL Colors;

void LoadPcx(std::string filename, uint16_t dest) {
  platform::File FileHandle;
  int32_t size;
  pbuffer pFileMem;

  platform::Assign(FileHandle, filename);
  if (platform::TryReset(FileHandle, 1) != 0) {
    Tmode();
    platform::WriteLn("PCX Not Found");
    platform::Halt(0);
  }
  size = platform::FileSize(FileHandle);
  // The copy holds the whole file, also one longer than 65535 bytes, so
  // that pictures from any encoder load.
  platform::GetMem(pFileMem, static_cast<uint32_t>(size));
  platform::BlockRead(FileHandle, &(*pFileMem)[1], static_cast<uint32_t>(size));
  platform::Close(FileHandle);
  DecodePCX(dest, pFileMem, size);
  platform::FreeMem(pFileMem, static_cast<uint32_t>(size));
  LoadPal(filename, Colors);
}

void DecodePCX(uint16_t dest, pbuffer source, int32_t file_size) {
  // The file copy may be longer than one bufferType, so it is read through
  // its address; bufpoint is wide enough to reach the end of any copy (for
  // files of up to 65535 bytes it stays below 65536 as it always did).
  const uint8_t* file = platform::TheMemory().ViewLinear(source.linear());
  // Mem[dest:scroff] for scroff below 64000, which never wraps the segment.
  uint8_t* surface = platform::TheMemory().Span(dest, 0, 64000);
  uint32_t bufpoint = 129;
  uint16_t scroff = 0;
  uint8_t value, color, count;
  int16_t c;

  while (static_cast<int32_t>(bufpoint) <= file_size - 768 && scroff < 64000) {
    value = file[bufpoint - 1];
    bufpoint = bufpoint + 1;
    if ((value & 192) == 192) {
      color = file[bufpoint - 1];
      bufpoint = bufpoint + 1;
      count = value & 63;
    } else {
      count = 1;
      color = value;
    }
    for (c = 1; c <= count; ++c) {
      surface[scroff] = color;
      scroff = scroff + 1;
      if (scroff >= 64000) break;
    }
  }
}

void LoadPal(std::string fileName, PCXPAL& pal_pcx) {
  platform::File f;
  int32_t size;
  int32_t offset_into_file;
  uint8_t temp1;
  int16_t count2;

  platform::Assign(f, fileName);
  platform::Reset(f, 1);
  count2 = 0;
  size = platform::FileSize(f);
  offset_into_file = size - 768;
  do {
    platform::Seek(f, offset_into_file);
    platform::Read(f, temp1);
    pal_pcx[count2] = temp1 >> 2;
    count2 = count2 + 1;
    offset_into_file = offset_into_file + 1;
  } while (offset_into_file < size);
  platform::Close(f);
  // The registers are programmed from the library's table Colors, not from
  // pal_pcx: its one caller, LoadPcx, passes Colors, so the two are the
  // palette just read, and stretch3's fade later moves the registers
  // towards that same table.
  for (temp1 = 0;; ++temp1) {
    SetPal(temp1, Colors[3 * temp1], Colors[3 * temp1 + 1], Colors[3 * temp1 + 2]);
    if (temp1 == 255) break;
  }
}
